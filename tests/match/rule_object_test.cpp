/*
 * Registers a counting rule object for the Murder mode and plays two matches with the same device,
 * to show that a match gets its own object and that state changes reach it in order. The counters
 * live in the object itself, so anything carried over from the first match would appear in the
 * second.
 */
#include <gtest/gtest.h>

#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/game_mode_registry.h"
#include "game/match/game_settings.h"
#include "match_fixture.h"

namespace tavro::game::testing {
namespace {

// A rule object that counts what happened to it during its match.
class CountingMode : public GameMode {
 public:
  using GameMode::GameMode;
  void Init() override { ++inits; }
  void StartBeforeRound() override { ++beforeRounds; }
  // Kept in order of arrival, so a test can compare the whole sequence and would notice a repeated
  // or skipped state.
  void RoundStateChanged(RoundState newState) override { states.push_back(newState); }

  int inits = 0;
  int beforeRounds = 0;
  std::vector<RoundState> states;
};

// Throws instead of returning null, so a missing match or a wrong rule type fails with a message.
// The reference belongs to the current match and has to be fetched again after leaving it.
CountingMode& ModeOf(MatchFixture& match, const std::string& name) {
  GameController* controller = match.controller(name);
  if (controller == nullptr) throw std::runtime_error(name + " is not in a match");
  auto* mode = dynamic_cast<CountingMode*>(controller->GameMode());
  if (mode == nullptr) throw std::runtime_error(name + " does not play the counting rules");
  return *mode;
}

TEST(RuleObject, EveryMatchStartsWithAFreshOneThatHearsEveryStateChange) {
  MatchFixture match;
  // Registration comes before Gather, since the rule object is made when a match starts.
  match.RegisterModes([](GameModeRegistry& modes) { modes.Register<CountingMode>(GameType::Murder); });
  match.Gather("R1", Room("Murder", "House"), {"A", "B"});
  ASSERT_TRUE(match.RunUntil([&] { return match.State("A") == RoundState::StartRound; }, 30));
  const CountingMode& first = ModeOf(match, "A");
  EXPECT_EQ(first.inits, 1);
  EXPECT_EQ(first.beforeRounds, 1);
  EXPECT_EQ(first.states,
            (std::vector<RoundState>{RoundState::WaitPlayer, RoundState::BeforeRound, RoundState::StartRound}));

  match.On("A", [&] { match.controller("A")->LeaveServer(); });
  ASSERT_TRUE(match.RunUntil([&] { return match.device("A").ActiveSceneName() == "Launcher"; }, 5));
  // Being back in the launcher is not enough: a new room can be created only once the client is
  // connected and ready again.
  ASSERT_TRUE(match.RunUntil([&] { return match.client("A").IsConnectedAndReady(); }, 5));
  match.Create("A", "R2", Room("Murder", "House"));
  ASSERT_TRUE(match.RunUntil([&] { return match.InMatch("A"); }, 5));
  match.RunFor(1);

  const CountingMode& second = ModeOf(match, "A");
  EXPECT_EQ(second.inits, 1);
  EXPECT_EQ(second.beforeRounds, 0);  // alone in the new room: waiting, nothing from the first match
  EXPECT_EQ(second.states, std::vector<RoundState>{RoundState::WaitPlayer});
}

}  // namespace
}  // namespace tavro::game::testing
