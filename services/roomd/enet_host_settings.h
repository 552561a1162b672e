#pragma once

#include <cstddef>

namespace tavro::roomd {

// Limits of the ENet front of the room service.
struct EnetHostSettings {
  std::size_t maxPeers = 1024;            // ENet peer table: connections at once
  std::size_t maxPendingPerAddress = 16;  // connections of one IP address not yet introduced
  double cookieSeconds = 10;              // connect cookie time slot; a cookie is good for one to two slots
  double shutdownGraceSeconds = 1;        // how long a shutdown waits for the goodbyes to be acknowledged
  // Kernel receive and send buffers of the service's socket. ENet's own
  // 256 KiB hold a few milliseconds of a thousand players' traffic, so any
  // pause of the service loop longer than that drops datagrams, and every
  // dropped reliable one stalls its channel until ENet resends it.
  int socketBufferBytes = 4 * 1024 * 1024;
};

}  // namespace tavro::roomd
