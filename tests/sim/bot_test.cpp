/*
 * Plays a two-device match in the simulator and checks that a bot on one device hurts the other
 * player and that its character stands still once the bot is off. Game state is read inside the
 * scope of the device it belongs to, and the characters are looked up afresh at each reading.
 * Things change only while the harness runs, so each step sets something, runs the harness and
 * then reads.
 */
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <glm/geometric.hpp>

#include "apps/tavro/sim/harness.h"
#include "apps/tavro/sim/sim_device.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/device.h"
#include "platform/engine/input/input.h"
#include "platform/engine/transform.h"
#include "platform/movement/my_character.h"
#include "tests/sim/sim_test_support.h"

namespace tavro::sim {
namespace {

using support::ContentRoot;
using support::RunUntil;

// The device's own character and, as it sees it, the other device's.
struct Pair {
  // Null until that character exists on this device.
  game::PlayerNetworkController* own = nullptr;
  game::PlayerNetworkController* other = nullptr;
};

Pair CharactersOn(SimDevice& device) {
  // GameController::Instance() takes no device, so the scope has to be in place before it is
  // called.
  engine::Device::Scope scope(device.Device());
  Pair pair;
  game::GameController* controller = game::GameController::Instance();
  if (controller == nullptr) return pair;
  for (auto* character : controller->Players()) (character->IsMine() ? pair.own : pair.other) = character;
  return pair;
}

// Both characters must exist: the pointers are used unchecked, so call it only after the wait for
// `ready`.
float Distance(SimDevice& device) {
  const Pair pair = CharactersOn(device);
  return glm::distance(pair.own->transform().position(), pair.other->transform().position());
}

TEST(Bot, FightsTheOtherPlayerThroughItsControls) {
  spdlog::set_level(spdlog::level::warn);
  HarnessOptions options;
  options.contentRoot = ContentRoot();
  options.link = {0.02, 0.0, 0.0};
  Harness harness(options);
  SimDevice& a = harness.AddDevice("A", 0);
  SimDevice& b = harness.AddDevice("B", 1);
  ASSERT_NO_FATAL_FAILURE(support::MeetInRoom(harness, a, b, "DeathMatch", "Arena"));
  const auto ready = [](SimDevice& d) {
    const Pair pair = CharactersOn(d);
    return pair.own != nullptr && pair.other != nullptr && pair.own->Movement() != nullptr &&
           pair.own->Movement()->CanControl();
  };
  RunUntil(
      harness, [&] { return ready(a) && ready(b); }, 30, "both characters in play");
  harness.RunFor(1.0);

  // Read on B's own device, so a drop shows that the damage has reached B and not just A's view of
  // B.
  const auto hp = [&] {
    engine::Device::Scope scope(b.Device());
    return CharactersOn(b).own->Health()->HP();
  };
  a.SetBot(true, 0.9f);
  RunUntil(
      harness, [&] { return hp() < 100; }, 20, "A's bot to hurt B");
  EXPECT_FALSE(engine::Input::Of(b.Device()).GetButton(engine::Input::kFire)) << "B has no bot";

  // Switched off it stops; B sees where A stopped once the transform is replicated.
  a.SetBot(false);
  // Clears whatever the bot held last, so that no leftover input keeps A moving.
  a.Input() = HeldInput{};
  harness.RunFor(1.0);
  const float stopped = Distance(a);
  harness.RunFor(1.0);
  // A's own view must hold almost still; B's copy arrives by replication and gets a wider
  // tolerance.
  EXPECT_NEAR(Distance(a), stopped, 0.05f);
  EXPECT_NEAR(Distance(b), stopped, 0.3f);
}

}  // namespace
}  // namespace tavro::sim
