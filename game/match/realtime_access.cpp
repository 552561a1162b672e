#include "game/match/realtime_access.h"

#include "platform/engine/device.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

realtime::RealtimeClient* RealtimeOf(engine::Device& device) { return device.Find<realtime::RealtimeClient>(); }

realtime::RealtimeClient* CurrentRealtime() {
  engine::Device* device = engine::Device::CurrentOrNull();
  return device != nullptr ? RealtimeOf(*device) : nullptr;
}

}  // namespace tavro::game
