#pragma once

#include <memory>
#include <string>

#include "services/roomd/play_reporter.h"

namespace tavro::backendsvc {
class BackendService;
}

namespace tavro::sim {

// Hands the room service's play records straight to a BackendService in this
// process, over the same route and with the same service key a deployed room
// service uses, synchronously so that a run stays the same every time.
roomd::PlayDelivery InProcessPlayDelivery(std::shared_ptr<backendsvc::BackendService> backend, std::string serviceKey);

// A fresh service key for one run: 32 random bytes as hex.
std::string NewServiceKey();

}  // namespace tavro::sim
