// The demo's simulation speed: ten bot devices in a deathmatch on the Arena,
// with the shipped mode record, the embedded services and the simulated
// network, as `tavro demo --mode DeathMatch --bots 10` plays it. One iteration
// is one frame of everything; the figure is game seconds simulated per wall
// second, with the bots fighting and, beside it, the same room with every bot
// off so the characters stand still.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "apps/tavro/sim/harness.h"
#include "apps/tavro/sim/match_gathering.h"
#include "apps/tavro/sim/sim_device.h"
#include "bench/support/content_dir.h"
#include "game/match/game_controller.h"
#include "game/match/match_room.h"
#include "platform/engine/device.h"

namespace tavro::game {
namespace {

constexpr int kBots = 10;

bool Playing(const sim::SimDevice& device) {
  engine::Device::Scope scope(device.Device());
  const GameController* controller = GameController::Instance();
  return controller != nullptr && controller->RoundState() == RoundState::StartRound;
}

// Ten devices in a deathmatch room whose round has begun.
std::unique_ptr<sim::Harness> DeathMatchRoom(bool botsFight) {
  spdlog::set_level(spdlog::level::err);
  sim::HarnessOptions options;
  options.seed = 7;
  options.link = {0.04, 0.0, 0.0};
  options.contentRoot = bench::ShippedContentDir();
  auto harness = std::make_unique<sim::Harness>(options);
  std::vector<std::string> names;
  for (int i = 0; i < kBots; ++i) names.push_back("Bot" + std::to_string(i));
  MatchRoomOptions room;
  room.gameMode = "DeathMatch";
  room.mapName = "Arena";
  sim::GatherInMatch(*harness, "Bench", room, names,
                     [botsFight](sim::SimDevice& device) { device.SetBot(botsFight, 0.5f); });
  const sim::SimDevice& last = harness->Get(names.back());
  if (!sim::RunUntil(
          *harness, [&] { return Playing(last); }, 30)) {
    throw std::runtime_error("the bench room never started a round");
  }
  return harness;
}

void DemoDeathMatch(benchmark::State& state, bool botsFight) {
  auto harness = DeathMatchRoom(botsFight);
  const auto deaths = [&] {
    std::size_t count = 0;
    for (const auto& event : harness->Log().Events()) count += event.ev == "death" ? 1 : 0;
    return count;
  };
  const std::size_t deathsBefore = deaths();
  for (auto _ : state) harness->Step();
  const double simulated = static_cast<double>(state.iterations()) * harness->Options().dt;
  state.counters["game_s_per_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  state.counters["deaths"] = static_cast<double>(deaths() - deathsBefore);
  state.counters["bots"] = kBots;
}

void BM_DemoTenBotsFighting(benchmark::State& state) { DemoDeathMatch(state, true); }
void BM_DemoTenBotsStandingStill(benchmark::State& state) { DemoDeathMatch(state, false); }
// 3,600 frames: a minute of the round's play.
BENCHMARK(BM_DemoTenBotsFighting)->Iterations(3600)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DemoTenBotsStandingStill)->Iterations(3600)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tavro::game

BENCHMARK_MAIN();
