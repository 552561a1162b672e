/*
 * Finds the realtime client through the device and checks whether a remote call came from the
 * room's master, so that callers can drop calls from other senders.
 */
#include "game/match/realtime_access.h"

#include <spdlog/spdlog.h>

#include "platform/engine/device.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/room_state.h"

namespace tavro::game {

realtime::RealtimeClient* RealtimeOf(engine::Device& device) { return device.Find<realtime::RealtimeClient>(); }

realtime::RealtimeClient* CurrentRealtime() {
  engine::Device* device = engine::Device::CurrentOrNull();
  return device != nullptr ? RealtimeOf(*device) : nullptr;
}

bool FromMaster(const realtime::RpcInfo& info, std::string_view method) {
  engine::Device& device = engine::Device::Current();
  const auto* client = RealtimeOf(device);
  const realtime::Player* master = client != nullptr ? client->MasterClient() : nullptr;
  // The sender is compared with the master known at this moment; with no client or no master, the
  // call is refused.
  if (master != nullptr && master->actorNumber == info.sender) return true;
  spdlog::warn("{}: {} from {}, who is not the master client, ignored", device.name(), method, info.sender);
  return false;
}

}  // namespace tavro::game
