#pragma once

namespace tavro::engine {
class Device;
}
namespace tavro::realtime {
class RealtimeClient;
}

namespace tavro::game {

// The realtime client the device holds as a service, or null.
realtime::RealtimeClient* RealtimeOf(engine::Device& device);
// The current device's realtime client, or null (no device or no client).
realtime::RealtimeClient* CurrentRealtime();

}  // namespace tavro::game
