#pragma once

#include <cstddef>

namespace tavro::roomd {

// Limits of the ENet front of the room service.
struct EnetHostSettings {
  std::size_t maxPeers = 1024;            // ENet peer table: connections at once
  std::size_t maxPendingPerAddress = 16;  // connections of one IP address not yet introduced
  double cookieSeconds = 10;              // connect cookie time slot; a cookie is good for one to two slots
  double shutdownGraceSeconds = 1;        // how long a shutdown waits for the goodbyes to be acknowledged
};

}  // namespace tavro::roomd
