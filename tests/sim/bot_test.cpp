#include <cstdlib>
#include <filesystem>
#include <functional>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "apps/tavro/sim/harness.h"
#include "apps/tavro/sim/sim_device.h"
#include "game/match/game_controller.h"
#include "game/match/match_room.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/device.h"
#include "platform/engine/input/input.h"
#include "platform/engine/transform.h"
#include "platform/movement/my_character.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::sim {
namespace {

std::filesystem::path ContentRoot() {
  const char* root = std::getenv("TAVRO_SOURCE_DIR");
  return std::filesystem::path(root != nullptr ? root : TAVRO_SOURCE_DIR_FALLBACK) / "content";
}

void RunUntil(Harness& harness, const std::function<bool()>& done, double timeout, const char* what) {
  const double end = harness.Now() + timeout;
  while (!done()) {
    ASSERT_LT(harness.Now(), end) << "not reached within " << timeout << " s: " << what;
    harness.Step();
  }
}

// The device's own character and, as it sees it, the other device's.
struct Pair {
  game::PlayerNetworkController* own = nullptr;
  game::PlayerNetworkController* other = nullptr;
};

Pair CharactersOn(SimDevice& device) {
  engine::Device::Scope scope(device.Device());
  Pair pair;
  game::GameController* controller = game::GameController::Instance();
  if (controller == nullptr) return pair;
  for (auto* character : controller->Players()) (character->IsMine() ? pair.own : pair.other) = character;
  return pair;
}

float Distance(SimDevice& device) {
  const Pair pair = CharactersOn(device);
  return glm::distance(pair.own->transform().position(), pair.other->transform().position());
}

TEST(Bot, WalksTowardTheOtherPlayerAndFiresInRange) {
  spdlog::set_level(spdlog::level::warn);
  HarnessOptions options;
  options.contentRoot = ContentRoot();
  options.link = {0.02, 0.0, 0.0};
  Harness harness(options);
  SimDevice& a = harness.AddDevice("A", 0);
  SimDevice& b = harness.AddDevice("B", 1);
  a.SignUpAutomatically();
  b.SignUpAutomatically();
  const auto connected = [](SimDevice& d) { return d.Realtime().State() == realtime::ClientState::ConnectedToMaster; };
  RunUntil(harness, [&] { return connected(a) && connected(b); }, 5, "both devices connected");

  game::MatchRoomOptions room;
  room.gameMode = "DeathMatch";
  room.mapName = "Arena";
  {
    engine::Device::Scope scope(a.Device());
    ASSERT_TRUE(a.Device().Get<game::MatchRooms>().CreateRoom("R", room));
  }
  RunUntil(harness, [&] { return a.Realtime().InRoom(); }, 5, "A in the room");
  {
    engine::Device::Scope scope(b.Device());
    ASSERT_TRUE(b.Device().Get<game::MatchRooms>().JoinRoom("R"));
  }
  const auto ready = [](SimDevice& d) {
    const Pair pair = CharactersOn(d);
    return pair.own != nullptr && pair.other != nullptr && pair.own->Movement() != nullptr &&
           pair.own->Movement()->CanControl();
  };
  RunUntil(harness, [&] { return ready(a) && ready(b); }, 30, "both characters in play");
  harness.RunFor(1.0);

  const float before = Distance(a);
  ASSERT_GT(before, 3.0f) << "the spawn places are too close to tell";
  a.SetBot(true);
  harness.RunFor(3.0);
  const float after = Distance(a);
  EXPECT_LT(after, before - 1.0f) << "A's bot did not close in";
  // Within range it holds fire; B, without a bot, does not.
  EXPECT_LT(after, 15.0f);
  EXPECT_TRUE(engine::Input::Of(a.Device()).GetButton(engine::Input::kFire));
  EXPECT_FALSE(engine::Input::Of(b.Device()).GetButton(engine::Input::kFire));

  // Switched off it stops; B sees where A stopped once the transform is replicated.
  a.SetBot(false);
  a.Input() = HeldInput{};
  harness.RunFor(1.0);
  const float stopped = Distance(a);
  harness.RunFor(1.0);
  EXPECT_NEAR(Distance(a), stopped, 0.05f);
  EXPECT_NEAR(Distance(b), stopped, 0.3f);
}

}  // namespace
}  // namespace tavro::sim
