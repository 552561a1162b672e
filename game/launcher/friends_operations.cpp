/*
 * Gives scripts the friends panel, friend requests during a match, and friendship set-up by
 * display name. The panel and in-match operations act directly on the live screen or HUD
 * controller and throw when it is absent. The display-name operations first ask the backend for
 * the player's id and continue in a callback, so a failed lookup appears as a log warning and not
 * as an exception from the operation.
 */
#include "game/launcher/friends_operations.h"

#include <stdexcept>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/account/backend.h"
#include "game/hud/friendship_controller.h"
#include "game/hud/hud_frame.h"
#include "game/launcher/game_operations.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "game/social/friends.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/device.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

using nlohmann::json;

// The arguments are checked before the screen is looked up, so a wrong call is reported as
// std::invalid_argument even when the launcher is not open.
Friends& FriendsFor(std::string_view operation, const json& args) {
  if (!args.is_array() || !args.empty()) throw std::invalid_argument(fmt::format("{}: takes no arguments", operation));
  Friends* screen = Friends::Instance();
  if (screen == nullptr) throw std::runtime_error(fmt::format("{} needs the launcher", operation));
  return *screen;
}

// The one text argument of an operation.
std::string OneText(std::string_view operation, const json& args) {
  if (!args.is_array() || args.size() != 1 || !args[0].is_string()) {
    throw std::invalid_argument(fmt::format("{}: takes one argument, a text", operation));
  }
  return args[0].get<std::string>();
}

// Finds the player by display name, then does `then` with the player's id.
void WithPlayerNamed(engine::Device& device, const std::string& name, void (*then)(const std::string& id)) {
  // Both callbacks may run after the caller has returned. The name is therefore captured by value,
  // while the device is captured by reference and has to outlive the lookup. `then` is a plain
  // function pointer, so it can only be given a lambda without captures.
  Backend::Client().FindPlayerByDisplayName(
      name,
      [&device, then](const backend::PublicPlayer& player) {
        // The scope that OperationRegistry::Call opened may have ended by now, so the device is
        // made current again for `then`, which receives only an id.
        engine::Device::Scope scope(device);
        then(player.playerId);
      },
      [&device, name](const backend::BackendError& error) {
        spdlog::warn("{}: no player named \"{}\": {}", device.name(), name, error.message);
      });
}

void SendFriendshipRequest(const json& args) {
  constexpr std::string_view kName = "FriendshipController.SendFriendshipRequest";
  if (!args.is_array() || args.size() != 1 || !args[0].is_number_integer()) {
    throw std::invalid_argument(fmt::format("{}: takes one argument, an actor number", kName));
  }
  auto* friendship = FindHudController<FriendshipController>();
  auto* client = CurrentRealtime();
  // The null test on client must stand before InRoom(). A missing HUD controller, a missing client
  // and a client outside a room all give the same error.
  if (friendship == nullptr || client == nullptr || !client->InRoom()) {
    throw std::runtime_error(fmt::format("{} needs a match scene", kName));
  }
  // The lookup covers players in the current room; an actor number with no player there is refused
  // below before anything is sent.
  const realtime::Player* receiver = client->GetPlayer(args[0].get<int>());
  if (receiver == nullptr) throw std::runtime_error(fmt::format("{}: no actor {} in the room", kName, args[0].dump()));
  const realtime::Player& local = client->LocalPlayer();
  // The request carries the local player's shown name, the receiver's nickname and the local
  // player's backend id, in that order.
  friendship->SendFriendshipRequest(PlayerPropertiesExtensions::ShownName(local), receiver->nickName,
                                    Backend::GetPlayerId());
}

}  // namespace

void RegisterFriendsOperations(OperationRegistry& registry) {
  registry.Add("Friends.OpenFriendsPanel", "()", [](engine::Device&, const json& args) {
    FriendsFor("Friends.OpenFriendsPanel", args).OpenFriendsPanel();
  });
  registry.Add("Friends.CloseFriendsPanel", "()", [](engine::Device&, const json& args) {
    FriendsFor("Friends.CloseFriendsPanel", args).CloseFriendsPanel();
  });
  registry.Add("FriendshipController.SendFriendshipRequest", "(int actor)",
               [](engine::Device&, const json& args) { SendFriendshipRequest(args); });
  registry.Add("Backend.SendFriendshipRequestTo", "(string displayName)", [](engine::Device& device, const json& args) {
    // OneText runs before the lookup starts, so a malformed argument still throws to the script
    // directly.
    WithPlayerNamed(device, OneText("Backend.SendFriendshipRequestTo", args),
                    [](const std::string& id) { Backend::SendFriendshipRequest(id); });
  });
  registry.Add("Backend.AcceptFriendshipFrom", "(string displayName)", [](engine::Device& device, const json& args) {
    WithPlayerNamed(device, OneText("Backend.AcceptFriendshipFrom", args),
                    [](const std::string& id) { Backend::SendFriendshipResponse(id, true); });
  });
  registry.Add("Backend.LoadFriends", "()", [](engine::Device&, const json&) { Backend::LoadFriends(); });
}

}  // namespace tavro::game
