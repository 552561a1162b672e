/*
 * Checks how operations called by name with JSON arguments are refused, and how JSON values turn
 * into RPC and property values. The table test builds a fresh registry and a bare device for each
 * row, parses the row's argument text and compares the whole text of the exception. The second
 * test needs no device: it feeds the two converters directly and checks both the values they give
 * and the inputs they reject.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/launcher/game_operations.h"
#include "platform/engine/device.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

using nlohmann::json;

struct CallCase {
  const char* name;
  const char* args;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so a failing row is shown as the operation
// followed by its arguments.
void PrintTo(const CallCase& c, std::ostream* out) { *out << c.name << c.args; }

class Calls : public ::testing::TestWithParam<CallCase> {};

// A device with no match scene and no room: every call is refused with a
// message naming the operation and what was wrong, arguments first.
TEST_P(Calls, AreRefusedWithTheReason) {
  OperationRegistry registry;
  RegisterGameOperations(registry);
  engine::Device device;
  // No row expects its call to reach the network, so the transport factory may return null.
  device.Emplace<realtime::RealtimeClient>([]() -> std::unique_ptr<realtime::ClientTransport> { return nullptr; });
  const auto& c = GetParam();
  try {
    registry.Call(device, c.name, json::parse(c.args));
    // By default FAIL records a failure and returns instead of throwing, so the catch below does
    // not see it.
    FAIL() << c.name << " ran";
  } catch (const std::exception& error) {
    EXPECT_EQ(std::string(error.what()), c.message);
  }
}

// Pairs of rows show which check wins. With "[]" WhatToDoAfterDeath is refused for the missing
// scene, but with "[1]" for its argument count, although the scene is missing there too.
INSTANTIATE_TEST_SUITE_P(
    Table, Calls,
    ::testing::Values(
        CallCase{"GameController.WhatToDoAfterDeath", "[]", "GameController.WhatToDoAfterDeath needs a match scene"},
        CallCase{"GameController.WhatToDoAfterDeath", "[1]",
                 "GameController.WhatToDoAfterDeath: takes 0 arguments, got 1"},
        CallCase{"GameController.CreatePlayer", "[1, 1, 0]",
                 "GameController.CreatePlayer: argument 2 must be true or false, got 1"},
        CallCase{"GameController.CreatePlayer", "[1, true]", "GameController.CreatePlayer: takes 3 arguments, got 2"},
        CallCase{"GameController.SendChat", "{}", "GameController.SendChat: arguments must be a JSON array"},
        CallCase{"GameController.UpdateRoundState", "[\"Playing\"]",
                 "GameController.UpdateRoundState: unknown round state \"Playing\""},
        CallCase{"RealtimeClient.SetRoomProperty", "[\"Note\", \"x\"]", "RealtimeClient.SetRoomProperty needs a room"},
        CallCase{"RealtimeClient.SetRoomProperty", "[7, \"x\"]",
                 "RealtimeClient.SetRoomProperty: argument 1 must be a text, got 7"},
        CallCase{"NetworkView.Rpc", "[1, \"M\", \"All\"]", "NetworkView.Rpc: takes 4 arguments, got 3"},
        CallCase{"GameController.Fly", "[]", "unknown operation \"GameController.Fly\""}));

TEST(CallValues, FromJson) {
  EXPECT_EQ(RpcValueFromJson(json(3)), realtime::RpcValue(3));
  // 2.5 has an exact float form, so comparing for equality is sound here.
  EXPECT_EQ(RpcValueFromJson(json(2.5)), realtime::RpcValue(2.5f));
  EXPECT_EQ(RpcValueFromJson(json(true)), realtime::RpcValue(true));
  EXPECT_EQ(RpcValueFromJson(json("x")), realtime::RpcValue(std::string("x")));
  EXPECT_EQ(RpcValueFromJson(json::parse("[1, 2]")), realtime::RpcValue(std::vector<int>{1, 2}));
  EXPECT_EQ(RpcValueFromJson(json::parse(R"({"player": 4})")), realtime::RpcValue(protocol::PlayerRef{4}));
  EXPECT_EQ(RpcValueFromJson(json::parse(R"({"vector3": [1, 2, 3]})")), realtime::RpcValue(glm::vec3(1, 2, 3)));
  // The JSON order is x, y, z, w, while the glm constructor takes w first, so both sides are the
  // identity rotation.
  EXPECT_EQ(RpcValueFromJson(json::parse(R"({"quaternion": [0, 0, 0, 1]})")),
            realtime::RpcValue(glm::quat(1, 0, 0, 0)));
  // Each text is valid JSON, so the exception comes from the converter and not from the parser.
  for (const char* bad : {"null", "[1.5]", R"({"player": "B"})", R"({"vector3": [1, 2]})", R"({"a": 1, "b": 2})"}) {
    EXPECT_THROW(RpcValueFromJson(json::parse(bad)), std::invalid_argument) << bad;
  }
  EXPECT_EQ(PropertyValueFromJson(json(7)), realtime::PropertyValue(std::int32_t{7}));
  EXPECT_EQ(PropertyValueFromJson(json::parse("[3, 4]")), realtime::PropertyValue(std::vector<int>{3, 4}));
  // A property refuses the player object that an RPC value accepts above.
  EXPECT_THROW(PropertyValueFromJson(json::parse(R"({"player": 1})")), std::invalid_argument);
}

}  // namespace
}  // namespace tavro::game
