// A ten-device room playing deathmatch rounds in one process: every device
// walks its character in circles (transform replication at 10 Hz each), the
// master runs the round cycle, the service and the simulated network relay it
// all. The devices are real phones of the sim harness, signed in through the
// embedded backend. One iteration is one simulated frame of everything.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>
#include <glm/geometric.hpp>

#include "apps/tavro/sim/harness.h"
#include "apps/tavro/sim/match_gathering.h"
#include "apps/tavro/sim/sim_device.h"
#include "bench/support/content_dir.h"
#include "game/launcher/device_setup.h"
#include "game/match/game_controller.h"
#include "game/match/match_room.h"
#include "game/match/mode_content.h"
#include "game/match/player_network_controller.h"
#include "game/match/room_properties.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/device.h"
#include "platform/engine/input/input.h"
#include "platform/engine/transform.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

constexpr int kDevices = 10;

// Deathmatch with short phases, so a minute holds two full rounds.
std::shared_ptr<const MatchContent> QuickDeathMatch(const std::filesystem::path& contentRoot) {
  auto content = std::make_shared<MatchContent>(LoadGameContent(contentRoot)->Get<MatchContent>());
  for (auto& mode : content->modes) {
    if (mode.gameType != GameType::DeathMatch) continue;
    mode.timeBeforeRound = 3;
    mode.roundTime = 20;
    mode.timeAfterRound = 3;
  }
  return content;
}

GameController* ControllerOf(const sim::SimDevice& device) {
  engine::Device::Scope scope(device.Device());
  return GameController::Instance();
}

PlayerNetworkController* CharacterOf(const sim::SimDevice& device) {
  GameController* controller = ControllerOf(device);
  return controller != nullptr ? controller->Player() : nullptr;
}

int RoundOf(const sim::SimDevice& device) {
  const realtime::Room* room = device.Realtime().CurrentRoom();
  if (room == nullptr) return 0;
  return protocol::GetProperty<std::int32_t>(room->properties, RoomPropertiesHandler::ROUND).value_or(0);
}

std::unique_ptr<sim::Harness> TenDeviceRoom(std::vector<std::string>& names) {
  spdlog::set_level(spdlog::level::err);
  sim::HarnessOptions options;
  options.seed = 7;
  options.link = {0.04, 0.01, 0.0};
  options.contentRoot = bench::ShippedContentDir();
  options.matchContent = QuickDeathMatch(options.contentRoot);
  auto harness = std::make_unique<sim::Harness>(options);
  for (int i = 0; i < kDevices; ++i) names.push_back("P" + std::to_string(i));
  MatchRoomOptions room;
  room.gameMode = "DeathMatch";
  room.mapName = "Arena";
  sim::GatherInMatch(*harness, "Bench", room, names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    sim::SimDevice& device = harness->Get(names[i]);
    device.Input().move = glm::vec2(0.0f, 1.0f);
    engine::Input::Of(device.Device()).SetAxis(engine::Input::kMouseX, 0.3f + 0.05f * static_cast<float>(i));
  }
  const sim::SimDevice& last = harness->Get(names.back());
  const auto started = [&] {
    const GameController* controller = ControllerOf(last);
    return controller != nullptr && controller->RoundState() == RoundState::StartRound;
  };
  if (!sim::RunUntil(*harness, started, 30)) throw std::runtime_error("the bench room never started a round");
  return harness;
}

// How far, on average, the last device's copies of the others' characters are
// from where their owners have them: replication keeps this small.
double MeanReplicaGap(const sim::Harness& harness, const std::vector<std::string>& names) {
  const sim::SimDevice& viewer = harness.Get(names.back());
  double gap = 0.0;
  int count = 0;
  for (const auto& owner : names) {
    if (owner == viewer.Name()) continue;
    const PlayerNetworkController* mine = CharacterOf(harness.Get(owner));
    for (const auto* copy : ControllerOf(viewer)->Players()) {
      if (mine != nullptr && copy->OwnerActor() == harness.Get(owner).Actor()) {
        gap += glm::distance(copy->transform().position(), mine->transform().position());
        ++count;
      }
    }
  }
  return count > 0 ? gap / count : 0.0;
}

void BM_TenDeviceFrame(benchmark::State& state) {
  std::vector<std::string> names;
  auto harness = TenDeviceRoom(names);
  const int roundBefore = RoundOf(harness->Get(names.front()));
  std::vector<glm::vec3> start;
  for (const auto& name : names) start.push_back(CharacterOf(harness->Get(name))->transform().position());
  for (auto _ : state) harness->Step();
  const int rounds = (RoundOf(harness->Get(names.front())) - roundBefore) / 2;
  double walked = 0.0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    walked += glm::distance(start[i], CharacterOf(harness->Get(names[i]))->transform().position());
  }
  state.counters["moved_m"] = walked / static_cast<double>(names.size());
  state.counters["replica_gap_m"] = MeanReplicaGap(*harness, names);
  state.counters["devices"] = kDevices;
  state.counters["rounds_finished"] = rounds;
  state.counters["us_per_device"] = benchmark::Counter(static_cast<double>(state.iterations()) * kDevices,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// 3,600 frames: a minute of play, two full rounds and a third begun.
BENCHMARK(BM_TenDeviceFrame)->Iterations(3600)->Unit(benchmark::kMicrosecond);

// The same room with every device aiming at the body of the next one while it
// walks; with `fire` each also holds the trigger, so shots, hits, deaths,
// kill lines and respawns run on every device.
void TenDeviceAimingFrame(benchmark::State& state, bool fire) {
  std::vector<std::string> names;
  auto harness = TenDeviceRoom(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    sim::HeldInput& held = harness->Get(names[i]).Input();
    held.lookAt = sim::LookTarget(names[(i + 1) % names.size()]);
    held.lookZone = "body";
    held.fire = fire;
  }
  const auto damageEvents = [&] {
    std::size_t count = 0;
    for (const auto& event : harness->Log().Events()) count += event.ev == "damage" ? 1 : 0;
    return count;
  };
  const std::size_t damageBefore = damageEvents();
  for (auto _ : state) harness->Step();
  state.counters["damage_events"] = static_cast<double>(damageEvents() - damageBefore);
  state.counters["devices"] = kDevices;
}

void BM_TenDeviceAimingFrame(benchmark::State& state) { TenDeviceAimingFrame(state, false); }
void BM_TenDeviceFirefightFrame(benchmark::State& state) { TenDeviceAimingFrame(state, true); }
BENCHMARK(BM_TenDeviceAimingFrame)->Iterations(3600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TenDeviceFirefightFrame)->Iterations(3600)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavro::game

BENCHMARK_MAIN();
