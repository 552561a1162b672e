// A ten-device room playing deathmatch rounds in one process: every device
// walks its character in circles (transform replication at 10 Hz each), the
// master runs the round cycle, the service and the simulated network relay it
// all. One iteration is one simulated frame of everything.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/transform.h"
#include "game/match/room_properties.h"
#include "match_fixture.h"
#include "platform/engine/input/input.h"

namespace tavro::game::testing {
namespace {

constexpr int kDevices = 10;

std::unique_ptr<MatchFixture> TenDeviceRoom(std::vector<std::string>& names) {
  MatchFixtureOptions options;
  options.link = {0.04, 0.01, 0.0};
  options.editContent = [](MatchContent& content) {
    for (auto& mode : content.modes) {
      if (mode.gameType != GameType::DeathMatch) continue;
      mode.timeBeforeRound = 3;
      mode.roundTime = 20;
      mode.timeAfterRound = 3;
    }
  };
  auto match = std::make_unique<MatchFixture>(options);
  for (int i = 0; i < kDevices; ++i) names.push_back("P" + std::to_string(i));
  MatchRoomOptions room;
  room.gameMode = "DeathMatch";
  room.mapName = "Arena";
  match->Gather("Bench", room, names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto& input = engine::Input::Of(match->device(names[i]));
    input.SetAxis(engine::Input::kVertical, 1.0f);
    input.SetAxis(engine::Input::kMouseX, 0.3f + 0.05f * static_cast<float>(i));
  }
  if (!match->RunUntil([&] { return match->State(names.back()) == RoundState::StartRound; }, 30)) {
    throw std::runtime_error("the bench room never started a round");
  }
  return match;
}

// How far, on average, the last device's copies of the others' characters are
// from where their owners have them: replication keeps this small.
double MeanReplicaGap(MatchFixture& match, const std::vector<std::string>& names) {
  const std::string& viewer = names.back();
  double gap = 0.0;
  int count = 0;
  for (const auto& owner : names) {
    if (owner == viewer) continue;
    const PlayerNetworkController* mine = match.character(owner);
    for (const auto* copy : match.controller(viewer)->Players()) {
      if (mine != nullptr && copy->OwnerActor() == match.actor(owner)) {
        gap += glm::distance(copy->transform().position(), mine->transform().position());
        ++count;
      }
    }
  }
  return count > 0 ? gap / count : 0.0;
}

void BM_TenDeviceFrame(benchmark::State& state) {
  std::vector<std::string> names;
  auto match = TenDeviceRoom(names);
  const int roundBefore = match->RoomInt(names.front(), RoomPropertiesHandler::ROUND);
  std::vector<glm::vec3> start;
  for (const auto& name : names) start.push_back(match->character(name)->transform().position());
  for (auto _ : state) match->Step();
  const int rounds = (match->RoomInt(names.front(), RoomPropertiesHandler::ROUND) - roundBefore) / 2;
  double walked = 0.0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    walked += glm::distance(start[i], match->character(names[i])->transform().position());
  }
  state.counters["moved_m"] = walked / static_cast<double>(names.size());
  state.counters["replica_gap_m"] = MeanReplicaGap(*match, names);
  state.counters["devices"] = kDevices;
  state.counters["rounds_finished"] = rounds;
  state.counters["us_per_device"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kDevices,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// 3,600 frames: a minute of play, two full rounds and a third begun.
BENCHMARK(BM_TenDeviceFrame)->Iterations(3600)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavro::game::testing

BENCHMARK_MAIN();
