#pragma once

#include <string_view>

namespace tavro::engine {
class Device;
}
namespace tavro::realtime {
class RealtimeClient;
struct RpcInfo;
}  // namespace tavro::realtime

namespace tavro::game {

// The realtime client the device holds as a service, or null.
realtime::RealtimeClient* RealtimeOf(engine::Device& device);
// The current device's realtime client, or null (no device or no client).
realtime::RealtimeClient* CurrentRealtime();
// True when the current device's master client sent the call; otherwise logs
// that `method` was refused and returns false.
bool FromMaster(const realtime::RpcInfo& info, std::string_view method);

}  // namespace tavro::game
