/*
 * Holds the registry through which scripts call game code by name, fills it with the match, bullet
 * and realtime operations, and converts values between JSON and the realtime types.
 * OperationRegistry::Call finds an entry, makes the device current and runs the stored function,
 * which reads its JSON arguments and then looks up the controller, room client or network view it
 * acts on. That lookup happens on each call, so operations can be registered before a match or
 * room exists. RegisterGameOperations also pulls in the friends, messenger, economy and shell
 * groups, which share the same set of names.
 */
#include "game/launcher/game_operations.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "game/combat/bullet.h"
#include "game/launcher/economy_operations.h"
#include "game/launcher/friends_operations.h"
#include "game/launcher/messenger_operations.h"
#include "game/launcher/operation_args.h"
#include "game/launcher/shell_operations.h"
#include "game/match/game_controller.h"
#include "game/match/match_enums.h"
#include "game/match/network_view.h"
#include "game/match/realtime_access.h"
#include "game/match/timer_controller.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

using nlohmann::json;

using Args = OperationArgs;

// The controller is fetched anew for each call and not stored in the operation, because the match
// scene can come and go while the registry stays.
GameController& ControllerFor(std::string_view operation) {
  GameController* controller = GameController::Instance();
  if (controller == nullptr) throw std::runtime_error(fmt::format("{} needs a match scene", operation));
  return *controller;
}

// A client that exists but is not in a room is refused as well, so callers can use the result
// without testing InRoom() again.
realtime::RealtimeClient& RoomClientFor(std::string_view operation) {
  realtime::RealtimeClient* client = CurrentRealtime();
  if (client == nullptr || !client->InRoom()) throw std::runtime_error(fmt::format("{} needs a room", operation));
  return *client;
}

// Turns a false result from the realtime client into an exception; without it a script would carry
// on as if the write or call had been accepted.
void Require(bool accepted, std::string_view operation) {
  if (!accepted) throw std::runtime_error(fmt::format("{} was refused by the realtime client", operation));
}

realtime::RpcTarget TargetFromName(std::string_view operation, const std::string& name) {
  // Names are matched exactly, including case: "MasterClient" is found, "masterclient" throws. A
  // target added here must also be added to the list in the error text.
  static const std::pair<std::string_view, realtime::RpcTarget> kTargets[] = {
      {"All", realtime::RpcTarget::All},
      {"Others", realtime::RpcTarget::Others},
      {"MasterClient", realtime::RpcTarget::MasterClient},
      {"AllBuffered", realtime::RpcTarget::AllBuffered},
  };
  for (const auto& [text, target] : kTargets) {
    if (text == name) return target;
  }
  throw std::invalid_argument(
      fmt::format("{}: unknown target \"{}\" (All, Others, MasterClient, AllBuffered)", operation, name));
}

// Converts the values in order, and an empty array gives a call without arguments. One value that
// cannot be converted throws here, before the call is sent, so no partial argument list goes out.
realtime::RpcArgs CallArgs(std::string_view operation, const json& values) {
  if (!values.is_array())
    throw std::invalid_argument(fmt::format("{}: the call's arguments must be an array", operation));
  realtime::RpcArgs args;
  for (const auto& value : values) args.push_back(RpcValueFromJson(value));
  return args;
}

NetworkView& ViewFor(std::string_view operation, int viewId) {
  // Depends on the device that OperationRegistry::Call has made current. A device without network
  // objects and an unknown view id end in the same error.
  auto* objects = NetworkObjects::Of(engine::Device::Current());
  NetworkView* view = objects != nullptr ? objects->Find(viewId) : nullptr;
  if (view == nullptr)
    throw std::runtime_error(fmt::format("{}: no network view {} on this device", operation, viewId));
  return *view;
}

// Adds "GameController.<name>" for an operation without arguments.
void AddControllerAction(OperationRegistry& registry, const std::string& name, void (GameController::*action)()) {
  const std::string full = "GameController." + name;
  // The lambda is stored in the registry and outlives this function, so it keeps its own copies of
  // the full name and the member pointer.
  registry.Add(full, "()", [full, action](engine::Device&, const json& args) {
    Args(full, args, 0);
    (ControllerFor(full).*action)();
  });
}

void AddControllerOperations(OperationRegistry& registry) {
  // Actions without parameters need just a row here: the operation's name is "GameController."
  // plus the text, so {"StartRound", ...} becomes "GameController.StartRound". Actions with
  // arguments are registered one by one further down.
  const std::pair<const char*, void (GameController::*)()> actions[] = {
      {"ActivateWaitPlayers", &GameController::ActivateWaitPlayers},
      {"StartBeforeRound", &GameController::StartBeforeRound},
      {"StartRound", &GameController::StartRound},
      {"DivideTeams", &GameController::DivideTeams},
      {"CheckPlayers", &GameController::CheckPlayers},
      {"SendCheckPlayers", &GameController::SendCheckPlayers},
      {"FirstTeamWin", &GameController::FirstTeamWin},
      {"SecondTeamWin", &GameController::SecondTeamWin},
      {"FinishRound", &GameController::FinishRound},
      {"FinishByTime", &GameController::FinishByTime},
      {"SetSpawnPlace", &GameController::SetSpawnPlace},
      {"SetRoundRelatedSettings", &GameController::SetRoundRelatedSettings},
      {"WhatToDoAfterDeath", &GameController::WhatToDoAfterDeath},
      {"ChangePlayerTeam", &GameController::ChangePlayerTeam},
      {"RespawnPlayer", &GameController::RespawnPlayer},
      {"SpectateRandomPlayer", &GameController::SpectateRandomPlayer},
      {"SpectateButton", &GameController::SpectateButton},
      {"SpectateNext", &GameController::SpectateNext},
      {"SpectatePrevious", &GameController::SpectatePrevious},
      {"UpdatePlayersToSpectate", &GameController::UpdatePlayersToSpectate},
      {"LeaveServer", &GameController::LeaveServer},
  };
  for (const auto& [name, action] : actions) AddControllerAction(registry, name, action);

  // The master restarts the playing phase's countdown from its full length.
  registry.Add("TimerController.StarRoundTimer", "()", [](engine::Device&, const json& json) {
    Args("TimerController.StarRoundTimer", json, 0);
    // A match scene can have a controller but no timer, hence the second check after
    // ControllerFor.
    TimerController* timer = ControllerFor("TimerController.StarRoundTimer").Timer();
    if (timer == nullptr) throw std::runtime_error("TimerController.StarRoundTimer: the match scene has no timer");
    timer->StarRoundTimer();
  });

  registry.Add("GameController.CreatePlayer", "(int team, bool needChangePose, int role)",
               [](engine::Device&, const json& json) {
                 // The arguments are read into locals before ControllerFor is called. A wrong type
                 // is thus reported as std::invalid_argument even outside a match, and the
                 // controller is not touched when a later argument is bad.
                 const Args args("GameController.CreatePlayer", json, 3);
                 const int team = args.Int(0);
                 const bool needChangePose = args.Bool(1);
                 const int role = args.Int(2);
                 ControllerFor("GameController.CreatePlayer").CreatePlayer(team, needChangePose, role);
               });
  registry.Add("GameController.SetPlayer", "(int team, int role)", [](engine::Device&, const json& json) {
    const Args args("GameController.SetPlayer", json, 2);
    const int team = args.Int(0);
    const int role = args.Int(1);
    ControllerFor("GameController.SetPlayer").SetPlayer(team, role);
  });
  registry.Add("GameController.AllowControl", "(bool allow)", [](engine::Device&, const json& json) {
    const bool allow = Args("GameController.AllowControl", json, 1).Bool(0);
    ControllerFor("GameController.AllowControl").AllowControl(allow);
  });
  registry.Add("GameController.SendChat", "(string text)", [](engine::Device&, const json& json) {
    const std::string text = Args("GameController.SendChat", json, 1).String(0);
    ControllerFor("GameController.SendChat").SendChat(text);
  });
  registry.Add("GameController.SetActiveSpectator", "(bool active)", [](engine::Device&, const json& json) {
    const bool active = Args("GameController.SetActiveSpectator", json, 1).Bool(0);
    ControllerFor("GameController.SetActiveSpectator").SetActiveSpectator(active);
  });
  registry.Add("GameController.SetSpectateCamera", "(int actor)", [](engine::Device&, const json& json) {
    const int actor = Args("GameController.SetSpectateCamera", json, 1).Int(0);
    ControllerFor("GameController.SetSpectateCamera").SetSpectateCamera(actor);
  });
  registry.Add("GameController.UpdateRoundState", "(string state)", [](engine::Device&, const json& json) {
    const Args args("GameController.UpdateRoundState", json, 1);
    const std::string name = args.String(0);
    const auto state = ParseEnum<RoundState>(name);
    // An unrecognised name leaves the optional empty and is refused here, since dereferencing it
    // below requires a value.
    if (!state) throw std::invalid_argument("GameController.UpdateRoundState: unknown round state \"" + name + "\"");
    ControllerFor("GameController.UpdateRoundState").UpdateRoundState(*state);
  });
  registry.Add("GameController.OnWinPerson", "(int actor or null)", [](engine::Device&, const json& json) {
    const Args args("GameController.OnWinPerson", json, 1);
    std::optional<int> winner;
    // JSON null leaves the optional empty, meaning no winner is named, while 5 gives actor 5. The
    // argument itself is still required: [null] is valid, [] is not.
    if (!args.Raw(0).is_null()) winner = args.Int(0);
    ControllerFor("GameController.OnWinPerson").OnWinPerson(winner);
  });
}

void AddRealtimeOperations(OperationRegistry& registry) {
  registry.Add("RealtimeClient.SetRoomProperty", "(string key, value)", [](engine::Device&, const json& json) {
    const Args args("RealtimeClient.SetRoomProperty", json, 2);
    std::string key = args.String(0);
    // The value is converted before the room is looked up, so a value that cannot be stored is
    // reported as a bad argument whether or not there is a room.
    auto value = PropertyValueFromJson(args.Raw(1));
    auto& client = RoomClientFor("RealtimeClient.SetRoomProperty");
    Require(client.SetRoomProperty(std::move(key), std::move(value)), "RealtimeClient.SetRoomProperty");
  });
  registry.Add("RealtimeClient.SetLocalPlayerProperty", "(string key, value)", [](engine::Device&, const json& json) {
    const Args args("RealtimeClient.SetLocalPlayerProperty", json, 2);
    std::string key = args.String(0);
    auto value = PropertyValueFromJson(args.Raw(1));
    auto& client = RoomClientFor("RealtimeClient.SetLocalPlayerProperty");
    Require(client.SetLocalPlayerProperty(std::move(key), std::move(value)), "RealtimeClient.SetLocalPlayerProperty");
  });
  registry.Add("RealtimeClient.SetMasterClient", "(int actor)", [](engine::Device&, const json& json) {
    const int actor = Args("RealtimeClient.SetMasterClient", json, 1).Int(0);
    Require(RoomClientFor("RealtimeClient.SetMasterClient").SetMasterClient(actor), "RealtimeClient.SetMasterClient");
  });
  registry.Add("RealtimeClient.SetRoomOpen", "(bool open)", [](engine::Device&, const json& json) {
    const bool open = Args("RealtimeClient.SetRoomOpen", json, 1).Bool(0);
    Require(RoomClientFor("RealtimeClient.SetRoomOpen").SetRoomOpen(open), "RealtimeClient.SetRoomOpen");
  });
  registry.Add("RealtimeClient.SetRoomVisible", "(bool visible)", [](engine::Device&, const json& json) {
    const bool visible = Args("RealtimeClient.SetRoomVisible", json, 1).Bool(0);
    Require(RoomClientFor("RealtimeClient.SetRoomVisible").SetRoomVisible(visible), "RealtimeClient.SetRoomVisible");
  });
  registry.Add("NetworkView.Rpc", "(int view, string method, string target, array args)",
               [](engine::Device&, const json& json) {
                 const Args args("NetworkView.Rpc", json, 4);
                 const int viewId = args.Int(0);
                 const std::string method = args.String(1);
                 const realtime::RpcTarget target = TargetFromName("NetworkView.Rpc", args.String(2));
                 realtime::RpcArgs callArgs = CallArgs("NetworkView.Rpc", args.Raw(3));
                 // Called for its exception only; the returned client is not used because the call
                 // goes out through the view. It makes a missing room show up as such, ahead of
                 // any error about the view.
                 RoomClientFor("NetworkView.Rpc");
                 NetworkView& view = ViewFor("NetworkView.Rpc", viewId);
                 Require(view.Rpc(method, target, std::move(callArgs)), "NetworkView.Rpc");
               });
  registry.Add("NetworkView.RpcTo", "(int view, string method, int actor, array args)",
               [](engine::Device&, const json& json) {
                 const Args args("NetworkView.RpcTo", json, 4);
                 const int viewId = args.Int(0);
                 const std::string method = args.String(1);
                 const int actor = args.Int(2);
                 realtime::RpcArgs callArgs = CallArgs("NetworkView.RpcTo", args.Raw(3));
                 RoomClientFor("NetworkView.RpcTo");
                 NetworkView& view = ViewFor("NetworkView.RpcTo", viewId);
                 // Differs from NetworkView.Rpc in addressing one actor number instead of a named
                 // target group; the argument conversion and the room check are the same.
                 Require(view.RpcTo(method, actor, std::move(callArgs)), "NetworkView.RpcTo");
               });
}

float FloatOf(const json& value, const char* what) {
  // Whole numbers pass too, so [1, 2.5, 0] is a valid vector. Text such as "1" is refused, not
  // parsed.
  if (!value.is_number()) throw std::invalid_argument(std::string(what) + " needs numbers, got " + value.dump());
  return value.get<float>();
}

// A JSON array of integers; `what` names the value in the error.
std::vector<int> IntsOf(const json& value, const char* what) {
  std::vector<int> ints;
  for (const auto& item : value) {
    // The test looks at the JSON type and not the numeric value: 2 is accepted, 2.0 is a
    // floating-point number and throws. An empty array gives an empty vector.
    if (!item.is_number_integer()) throw std::invalid_argument(std::string(what) + " holds " + item.dump());
    ints.push_back(item.get<int>());
  }
  return ints;
}

// Exactly three numbers are required; a missing component is not filled with zero. `what` should
// name both operation and argument, since it opens the error text.
glm::vec3 Vec3Of(const json& value, const char* what) {
  if (!value.is_array() || value.size() != 3) {
    throw std::invalid_argument(std::string(what) + " needs [x, y, z], got " + value.dump());
  }
  return {FloatOf(value[0], what), FloatOf(value[1], what), FloatOf(value[2], what)};
}

// A ray-stepped bullet fired from one point towards another (a point of a
// scene object the scenario shoots at).
void AddBulletOperations(OperationRegistry& registry) {
  registry.Add("Bullet.Fire", "(array from, array to)", [](engine::Device& device, const json& json) {
    const Args args("Bullet.Fire", json, 2);
    const glm::vec3 from = Vec3Of(args.Raw(0), "Bullet.Fire: from");
    const glm::vec3 to = Vec3Of(args.Raw(1), "Bullet.Fire: to");
    // Normalizing a zero-length direction would divide by zero and give the bullet an invalid
    // heading, so equal points are refused before the object is created.
    if (glm::length(to - from) <= 0.0f) throw std::invalid_argument("Bullet.Fire: from and to are the same point");
    engine::GameObject& object = device.CreateObject("Bullet");
    object.transform().SetPosition(from);
    // The direction is reduced to unit length, so the distance between the points does not matter:
    // from [0, 0, 0] to [0, 0, 10] gives (0, 0, 1).
    object.transform().SetForward(glm::normalize(to - from));
    // The component is added last, so the object already has its position and heading when Bullet
    // is attached.
    object.AddComponent<Bullet>();
  });
}

}  // namespace

void OperationRegistry::Add(std::string name, std::string signature, Operation run) {
  // std::map::emplace would silently keep the old entry for a name already present, so the clash
  // is turned into an error first.
  if (entries_.contains(name)) throw std::logic_error("operation \"" + name + "\" is registered twice");
  entries_.emplace(std::move(name), Entry{std::move(signature), std::move(run)});
}

// Returns null for an unknown name. The pointer refers into the map and stays valid while the
// entry exists, even as others are added. The std::less<> comparator lets a string_view be looked
// up without building a std::string.
const OperationRegistry::Entry* OperationRegistry::Find(std::string_view name) const {
  const auto it = entries_.find(name);
  return it != entries_.end() ? &it->second : nullptr;
}

std::vector<std::string> OperationRegistry::Names() const {
  std::vector<std::string> names;
  // The map is ordered by key, so the names come out sorted and operations sharing a prefix, such
  // as "GameController.", stand together.
  for (const auto& [name, entry] : entries_) names.push_back(name);
  return names;
}

void OperationRegistry::Call(engine::Device& device, std::string_view name, const json& args) const {
  const Entry* entry = Find(name);
  if (entry == nullptr) throw std::out_of_range("unknown operation \"" + std::string(name) + "\"");
  // Makes the device current for the whole run; ViewFor relies on this through Device::Current().
  // The scope ends when this function is left, also when the operation throws. Work that an
  // operation leaves for a later callback must open its own scope.
  engine::Device::Scope scope(device);
  entry->run(device, args);
}

// All groups write into one registry, so a name used by two of them throws std::logic_error here.
// For the same reason this can be run only once on a given registry.
void RegisterGameOperations(OperationRegistry& registry) {
  AddControllerOperations(registry);
  AddBulletOperations(registry);
  AddRealtimeOperations(registry);
  RegisterFriendsOperations(registry);
  RegisterMessengerOperations(registry);
  RegisterEconomyOperations(registry);
  RegisterShellOperations(registry);
}

realtime::RpcValue RpcValueFromJson(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  // Integers are tested before is_number(), which is also true for them. With the order reversed,
  // 3 would be sent as a float; as it stands, 3 becomes int and 3.0 becomes float.
  if (value.is_number_integer()) return value.get<int>();
  if (value.is_number()) return value.get<float>();
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    return IntsOf(value, "an int[] argument");
  }
  // The single key names the type, so an object with a second key, such as {"player": 1, "team":
  // 2}, falls through to the error at the end.
  if (value.is_object() && value.size() == 1) {
    if (const auto it = value.find("player"); it != value.end() && it->is_number_integer()) {
      return protocol::PlayerRef{it->get<int>()};
    }
    // An array of the wrong length falls through to the general error, while a non-number inside a
    // correct-length array gets the more specific one from FloatOf.
    if (const auto it = value.find("vector3"); it != value.end() && it->is_array() && it->size() == 3) {
      return glm::vec3(FloatOf((*it)[0], "vector3"), FloatOf((*it)[1], "vector3"), FloatOf((*it)[2], "vector3"));
    }
    if (const auto it = value.find("quaternion"); it != value.end() && it->is_array() && it->size() == 4) {
      // The constructor takes w first but the JSON form has it last, hence index 3 in front: [0,
      // 0, 0, 1] becomes quat(1, 0, 0, 0), the identity.
      return glm::quat(FloatOf((*it)[3], "quaternion"), FloatOf((*it)[0], "quaternion"),
                       FloatOf((*it)[1], "quaternion"), FloatOf((*it)[2], "quaternion"));
    }
  }
  throw std::invalid_argument("cannot pass " + value.dump() +
                              " as a call argument (int, float, bool, text, int[], {\"player\": N}, "
                              "{\"vector3\": [x, y, z]}, {\"quaternion\": [x, y, z, w]})");
}

// Follows the same integer-before-float order as RpcValueFromJson but takes fewer kinds: objects,
// and so players, vectors and quaternions, are refused, as is null.
realtime::PropertyValue PropertyValueFromJson(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return value.get<std::int32_t>();
  if (value.is_number()) return value.get<float>();
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    return IntsOf(value, "an int array property");
  }
  throw std::invalid_argument("cannot store " + value.dump() + " as a property (int, float, bool, text, int array)");
}

json PropertyValueToJson(const realtime::PropertyValue& value) {
  return std::visit(
      [](const auto& v) -> json {
        using T = std::decay_t<decltype(v)>;
        // Floats need their own branch because nlohmann::json stores them as double, and 0.1f
        // widened directly would print as 0.10000000149011612. NaN and infinity have no JSON
        // number form and become null.
        if constexpr (std::is_same_v<T, float>) {
          // The shortest text that reads back as the same float, so 0.1f logs as 0.1.
          if (!std::isfinite(v)) return nullptr;
          char text[32];
          const auto [end, error] = std::to_chars(text, text + sizeof text, v);
          // If the text form cannot be produced, the plainly widened value is returned, which is
          // exact but prints with more digits.
          if (error != std::errc()) return static_cast<double>(v);
          // Parsing the text gives the double nearest to the short decimal. A whole value such as
          // 2.0f is written as "2" and therefore comes back as a JSON integer, so the result does
          // not preserve the float type.
          return json::parse(std::string_view(text, static_cast<std::size_t>(end - text)));
        } else {
          // The other alternatives are converted by nlohmann::json itself, so a type added to
          // PropertyValue must be convertible to json or this will not compile.
          return v;
        }
      },
      value);
}

}  // namespace tavro::game
