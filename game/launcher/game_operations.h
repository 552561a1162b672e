#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/realtime/room_state.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// The public operations of a device's components that scripts (scenario
// steps, the console) may call by name, e.g. "GameController.WhatToDoAfterDeath".
// Arguments come as a JSON array. An operation throws std::invalid_argument for
// arguments it cannot take and std::runtime_error when the device has no
// component to run it on (no match scene, no room).
class OperationRegistry {
 public:
  using Operation = std::function<void(engine::Device& device, const nlohmann::json& args)>;

  struct Entry {
    std::string signature;  // the arguments it takes, e.g. "(int team, bool needChangePose, int role)"
    Operation run;
  };

  // A name added twice is an std::logic_error.
  void Add(std::string name, std::string signature, Operation run);
  [[nodiscard]] const Entry* Find(std::string_view name) const;
  [[nodiscard]] std::vector<std::string> Names() const;
  // Runs the operation with the device current. Throws std::out_of_range for an unknown name.
  void Call(engine::Device& device, std::string_view name, const nlohmann::json& args) const;

 private:
  std::map<std::string, Entry, std::less<>> entries_;
};

// The game's operations: the match controller's public actions, the realtime
// client's property writes and master hand-over, and calls on a network view.
void RegisterGameOperations(OperationRegistry& registry);

// Call arguments and property values from JSON. Integers become int, other
// numbers float; {"player": N} is a player, {"vector3": [x, y, z]} and
// {"quaternion": [x, y, z, w]} are those types; an array of integers is int[].
realtime::RpcValue RpcValueFromJson(const nlohmann::json& value);
realtime::PropertyValue PropertyValueFromJson(const nlohmann::json& value);

// The JSON form of a property value, as logs show it (floats by their
// shortest decimal form).
nlohmann::json PropertyValueToJson(const realtime::PropertyValue& value);

}  // namespace tavro::game
