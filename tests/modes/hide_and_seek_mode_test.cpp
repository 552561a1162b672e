/*
 * Plays hide-and-seek on the forest map with simulated devices and checks the split into teams,
 * the stamina bar, catching by look and the end of the round. The mode decides who seeks, so a
 * test starts the match, reads both teams from the first player's device and only then assigns the
 * parts. Catch tests place the two characters with the seeker turned away, let the copies settle,
 * then turn the seeker and time the catch on its own device. Caught hiders come back as seekers,
 * so the team lists made at the start no longer hold afterwards.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/tavro/sim/sim_device.h"
#include "game/match/character_custom_data.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/game_settings.h"
#include "game/match/maps_database.h"
#include "game/match/mode_content.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/modes/hide_and_seek_hud.h"
#include "game/modes/hide_and_seek_mode.h"
#include "game/modes/mode_assets.h"
#include "match_fixture.h"
#include "platform/engine/audio/audio_log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input/input.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_query.h"
#include "platform/movement/my_character.h"

namespace tavro::game::testing {
namespace {

using Props = PlayerPropertiesExtensions;

// An open patch of the forest, clear of trees for several units.
constexpr glm::vec3 kSeekerSpot{14.0f, 0.05f, 4.0f};

// A hide-and-seek match of the shipped mode on the forest; the before-round
// phase lasts `beforeRound` seconds.
class HideAndSeekTest : public ::testing::Test {
 protected:
  explicit HideAndSeekTest(int beforeRound = 1)
      : match(MatchOptions([beforeRound](MatchContent& content) {
          // Changes every mode in the content, so it applies whichever one the room uses.
          for (auto& mode : content.modes) mode.timeBeforeRound = beforeRound;
        })) {}

  void Play(const std::vector<std::string>& names, RoundState until = RoundState::StartRound) {
    names_ = names;
    match.Gather("R1", Room("HideAndSeek", "Forest"), names);
    // All named devices must be in the wanted phase at the same moment, because each enters it
    // when the news reaches it.
    ASSERT_TRUE(match.RunUntil(
        [&] {
          for (const auto& name : names) {
            if (match.State(name) != until) return false;
          }
          return true;
        },
        40))
        << match.Dump(names.front());
    match.RunFor(0.5);
    // Who seeks is not known beforehand. The lists are a snapshot and do not change when a hider
    // later becomes a seeker.
    seekers_ = match.InTeam(names.front(), names, HideAndSeekMode::kSeekerTeam);
    hiders_ = match.InTeam(names.front(), names, HideAndSeekMode::kHiderTeam);
    ASSERT_EQ(seekers_.size() + hiders_.size(), names.size()) << match.Dump(names.front());
    // Tests call front() on both lists, which needs at least one entry in each.
    ASSERT_FALSE(seekers_.empty());
    ASSERT_FALSE(hiders_.empty());
  }

  HideAndSeekMode& Mode(const std::string& name) {
    return *dynamic_cast<HideAndSeekMode*>(match.controller(name)->GameMode());
  }
  HideAndSeekHUD& Hud(const std::string& name) { return *Mode(name).Hud(); }
  engine::Input& Input(const std::string& name) { return engine::Input::Of(match.device(name)); }
  // A button that does not exist counts as not shown.
  bool RunButtonShown(const std::string& name) {
    auto* button = engine::FindWidget<engine::Button>(match.device(name).world(), "runButton");
    return button != nullptr && button->gameObject().activeSelf();
  }
  // Finds the viewer's own object for a player by actor number and throws if there is none. Needed
  // because a character can be alive on one device and already dead on another.
  PlayerNetworkController& CopyOf(const std::string& viewer, const std::string& of) {
    for (PlayerNetworkController* character : match.controller(viewer)->Players()) {
      if (character->OwnerActor() == match.actor(of)) return *character;
    }
    throw std::runtime_error(viewer + " holds no copy of " + of);
  }
  // Places the device's own character, looking along yaw (0 is +z) level.
  void Place(const std::string& name, const glm::vec3& where, float yaw) {
    // Only the owner's device moves the character; the copies elsewhere follow through the
    // network, which is why callers wait afterwards.
    match.On(name, [&] {
      movement::MyCharacter* body = match.character(name)->Movement();
      body->SetPosition(where, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
      body->SetLookAngles(yaw, 0.0f);
    });
  }
  // The seeker stands looking away from a target placed `distance` ahead of
  // where it will look; the copies settle before it turns.
  void Stage(const std::string& seeker, const std::string& target, float distance) {
    // At yaw 180 the seeker looks towards -z while the target stands on the +z side, so nothing
    // can be caught before the turn.
    Place(seeker, kSeekerSpot, 180.0f);
    Place(target, kSeekerSpot + glm::vec3(0.0f, 0.0f, distance), 180.0f);
    match.RunFor(1.0);
  }
  // Turns the seeker to the target; the seconds until its copy of the target
  // died, none when it lives on for `patience` seconds.
  std::optional<double> TurnAndWatch(const std::string& seeker, const std::string& target, double patience) {
    // Yaw 0 looks along +z, straight at the target that Stage placed there.
    match.On(seeker, [&] { match.character(seeker)->Movement()->SetLookAngles(0.0f, 0.0f); });
    const double start = match.Now();
    const CharacterHealth& health = *CopyOf(seeker, target).Health();
    // Running out of patience is a normal result here, as several tests expect that no catch
    // happens.
    if (!match.RunUntil([&] { return health.IsDead(); }, patience)) return std::nullopt;
    return match.Now() - start;
  }

  MatchFixture match;
  std::vector<std::string> names_;
  std::vector<std::string> seekers_;
  std::vector<std::string> hiders_;
};

TEST(HideAndSeekDivision, SevenPlayersOrMoreBringASecondSeeker) {
  const GameSettingsData& record = *ShippedContent().Get<MatchContent>().Mode(GameType::HideAndSeek);
  // The split depends only on the settings and assets, so this mode needs no match around it.
  HideAndSeekMode mode(std::make_shared<const GameSettings>(record, MapsDatabase{}),
                       std::make_shared<const ModeAssets>(*ShippedContent().Find<ModeAssets>()));
  // Checks both sides of the limit, 6 and 7 players, and that 10 players still bring only two
  // seekers.
  const std::pair<int, int> cases[] = {{1, 1}, {2, 1}, {6, 1}, {7, 2}, {10, 2}};
  for (const auto& [players, seekers] : cases) {
    EXPECT_EQ(mode.GetMaxOponentsCount(players), seekers) << players << " players";
  }
}

TEST_F(HideAndSeekTest, RoundOpensWithTheCallToHideTheCountsAndTheRolePanels) {
  Play({"A", "B", "C"});
  ASSERT_EQ(seekers_.size(), 1u);
  for (const std::string& name : names_) {
    EXPECT_TRUE(match.Saw(name, "main_status", {{"text", "RUN AND HIDE!"}})) << name;
    EXPECT_EQ(Hud(name).HidersLeft()->text(), "2") << name;
    EXPECT_EQ(Hud(name).SeakersLeft()->text(), "1") << name;
    // Role panels are numbered like the teams, so only the panel whose index equals the player's
    // own team may be open.
    const int team = match.PlayerInt(name, name, Props::TEAM_ID);
    for (std::size_t id = 0; id < HideAndSeekHUD::kRolePanels; ++id) {
      EXPECT_EQ(Hud(name).RolePanel(id)->activeSelf(), static_cast<int>(id) == team) << name << " panel " << id;
    }
  }
  // Only the seeker may catch, and every copy of it wears the catcher outfit.
  for (const std::string& name : names_) {
    // Read on each player's own device, whereas the outfit below is checked on every viewer's
    // copy.
    EXPECT_EQ(match.character(name)->gameObject().GetComponent<CharacterCustomData>()->canCatch,
              name == seekers_.front())
        << name;
    for (const std::string& viewer : names_) {
      const auto* data = CopyOf(viewer, name).gameObject().GetComponent<CharacterCustomData>();
      EXPECT_EQ(data->playerCatcher->activeSelf(), name == seekers_.front()) << viewer << " sees " << name;
      EXPECT_EQ(data->playerColor, CopyOf(viewer, name).PlayerColor()) << viewer << " sees " << name;
    }
  }
}

TEST_F(HideAndSeekTest, StaminaLastsAboutThreeSecondsAndRefillsInTenWithSprintBackAfterFourAndAHalf) {
  Play({"A", "B"});
  const std::string& runner = hiders_.front();
  engine::Slider& bar = *Hud(runner).RunSlider();
  const engine::Input& input = Input(runner);
  // A reference to the live input, so each change below takes effect from the next step on.
  sim::HeldInput& held = match.harness().Get(runner).Input();
  ASSERT_FLOAT_EQ(bar.value(), 1.0f);

  held.move.y = 1.0f;
  held.run = true;
  // Two steps let the held controls reach the stamina bar before the timing starts.
  match.Step();
  match.Step();
  EXPECT_TRUE(bar.gameObject().activeSelf());
  double start = match.Now();
  ASSERT_TRUE(match.RunUntil([&] { return !input.canRun; }, 10));
  // A full bar is 1.0, so it is empty after 1 / kRunDrain seconds. A drain of 0.25 a second, for
  // example, would give 4 s.
  EXPECT_NEAR(match.Now() - start, 1.0 / HideAndSeekMode::kRunDrain, 0.1);
  EXPECT_EQ(Hud(runner).RunBar()->color(), Hud(runner).unableColor);

  // Still holding Run on an empty bar: no sprint, and the button stays.
  match.RunFor(1.0);
  EXPECT_FALSE(match.character(runner)->Movement()->isSprinting());
  EXPECT_TRUE(RunButtonShown(runner));
  // The bar must not climb while Run is still held, or sprinting would flicker back on by itself.
  EXPECT_LE(bar.value(), HideAndSeekMode::kRunEmpty);

  // Refilling begins with the release, and both the 4.5 s until sprinting returns and the 10 s
  // until the bar is full count from here.
  held.run = false;
  start = match.Now();
  match.Step();
  match.Step();
  // The held button stays visible on an empty bar, but once let go it disappears until sprinting
  // is possible again.
  EXPECT_FALSE(RunButtonShown(runner));
  ASSERT_TRUE(match.RunUntil([&] { return input.canRun; }, 10));
  EXPECT_NEAR(match.Now() - start, 4.5, 0.1);
  EXPECT_TRUE(RunButtonShown(runner));
  EXPECT_EQ(Hud(runner).RunBar()->color(), Hud(runner).currentColor);
  // The bar hides itself when full, which marks the end of the refill.
  ASSERT_TRUE(match.RunUntil([&] { return !bar.gameObject().activeSelf(); }, 10));
  EXPECT_NEAR(match.Now() - start, 10.0, 0.15);
  EXPECT_FLOAT_EQ(bar.value(), bar.maxValue());
}

TEST_F(HideAndSeekTest, ASeekersCloseLookCatchesOnlyAHiderWithinReach) {
  Play({"A", "B", "C"});
  const std::string seeker = seekers_.front();
  const std::string near = hiders_[0];
  const std::string other = hiders_[1];
  // Taken from the shipped assets, so the distances below keep their meaning when the reach is
  // tuned.
  const float reach = ShippedContent().Find<ModeAssets>()->hideAndSeek->catchRaycastLength;

  // Beyond the reach: named by the look ray, not caught.
  Stage(seeker, near, reach + 1.0f);
  EXPECT_EQ(TurnAndWatch(seeker, near, 1.0), std::nullopt);
  // The name appears although no catch followed, which proves that the seeker really was looking
  // at the hider and only the distance prevented it.
  EXPECT_EQ(Hud(seeker).PlayerInfo()->text(),
            "<color=" + std::string("#4CCC59") + ">" + match.character(near)->gameObject().name() + "</color>");

  // A second seeker in the look is not caught.
  match.On(other, [&] { match.controller(other)->CreatePlayer(HideAndSeekMode::kSeekerTeam, false, 0); });
  // Waits until the seeker's device knows the new role; before that it would still see a hider and
  // could catch it.
  match.RunFor(0.5);
  // Well within reach, so only the target's team can be the reason that no catch follows.
  Stage(seeker, other, reach * 0.6f);
  EXPECT_EQ(TurnAndWatch(seeker, other, 1.0), std::nullopt);

  // Within reach a hider is caught by the next tick, with the catch's weapon.
  Stage(seeker, near, reach * 0.6f);
  const std::optional<double> caught = TurnAndWatch(seeker, near, 1.0);
  ASSERT_TRUE(caught.has_value());
  // Catching is checked once every 0.1 s, so a hider in view is caught within one such interval.
  // The tiny extra absorbs rounding in the time sums.
  EXPECT_LE(*caught, 0.1 + 1e-6);
  EXPECT_EQ(Hud(seeker).HidersLeft()->text(), "1");
  EXPECT_TRUE(match.Saw(seeker, "damage", {{"victim", match.actor(near)}, {"amount", 1000}, {"weapon", "caught"}}));
  // The kill shows first on the seeker's copy, and the hider's own device needs a moment to learn
  // of it.
  match.RunFor(0.5);
  EXPECT_TRUE(match.Saw(near, "death", {{"killer", match.actor(seeker)}}));
  // Every device hears the catch on the caught hider's character.
  const std::string catchClip = ShippedContent().Find<ModeAssets>()->hideAndSeek->catchSound;
  for (const std::string& name : names_) {
    // Each device must have played the clip exactly once, with its own copy of the caught hider as
    // the source.
    const auto& plays = engine::AudioLog::Of(match.device(name)).entries();
    const std::string body = CopyOf(name, near).gameObject().name();
    EXPECT_EQ(
        std::count_if(plays.begin(), plays.end(),
                      [&](const engine::AudioPlay& play) { return play.clip == catchClip && play.source == body; }),
        1)
        << name;
  }
}

TEST_F(HideAndSeekTest, NoCatchWhileTheHiderIsUnkillable) {
  Play({"A", "B"});
  const std::string seeker = seekers_.front();
  const std::string hider = hiders_.front();
  // Set on the owner's device. The second that Stage waits also gives this state time to reach the
  // seeker.
  match.On(hider, [&] { match.character(hider)->Health()->SetUnkillable(true); });
  Stage(seeker, hider, 1.0f);
  EXPECT_EQ(TurnAndWatch(seeker, hider, 1.0), std::nullopt);
}

TEST_F(HideAndSeekTest, LeavingWithAnEmptyBarLetsTheNextMatchSprint) {
  Play({"A", "B"});
  const std::string& runner = hiders_.front();
  sim::HeldInput& held = match.harness().Get(runner).Input();
  held.run = true;
  // Holding Run drains the bar even though no movement is held.
  ASSERT_TRUE(match.RunUntil([&] { return !Input(runner).canRun; }, 10));
  match.On(runner, [&] { match.controller(runner)->LeaveServer(); });
  ASSERT_TRUE(match.RunUntil([&] { return !match.InMatch(runner); }, 10));
  // The input belongs to the device and outlives the match, so the mode has to give sprinting back
  // when it ends; otherwise the next match would begin without it.
  EXPECT_TRUE(Input(runner).canRun);
}

TEST_F(HideAndSeekTest, AHiderCaughtByTwoSeekersAtOnceIsCaughtOnceAndStaysASeekerEverywhere) {
  Play({"A", "B", "C", "D"});
  ASSERT_EQ(hiders_.size(), 3u);
  const std::string first = seekers_.front();
  const std::string second = hiders_[0];
  // Turns one of the three hiders into the second seeker, which leaves one hider for each of the
  // two cases.
  match.On(second, [&] { match.controller(second)->CreatePlayer(HideAndSeekMode::kSeekerTeam, false, 0); });
  match.RunFor(0.5);
  // What a seeker's catch ray sends on its own view of the hider.
  const auto catchBy = [&](const std::string& seeker, const std::string& hider) {
    match.On(seeker, [&] {
      // Skips the look ray and names the sending player as the killer, so the test controls the
      // exact frame of each catch.
      CopyOf(seeker, hider)
          .Health()
          ->TotalDamage(HideAndSeekMode::kCatchDamage, match.client(seeker).LocalPlayer(), "caught");
    });
  };
  // Both gaps are shorter than the trip to the second seeker, so it still
  // sees a hider, and its catch reaches the hider's device after that has
  // brought the hider back as a seeker.
  const std::pair<std::string, int> cases[] = {{hiders_[1], 0}, {hiders_[2], 3}};
  int kills = 0;
  for (const auto& [hider, gapInFrames] : cases) {
    SCOPED_TRACE(hider + ", second catch " + std::to_string(gapInFrames) + " frames later");
    catchBy(first, hider);
    for (int frame = 0; frame < gapInFrames; ++frame) match.Step();
    // The case only makes sense while the second seeker still sees a living hider. If the news had
    // already arrived, its catch would never be sent.
    ASSERT_FALSE(CopyOf(second, hider).Health()->IsDead());
    catchBy(second, hider);
    match.RunFor(1.0);
    ++kills;
    // In the same frame the service decides which catch comes first.
    EXPECT_EQ(match.Events(hider, "death").size(), 1u);
    EXPECT_TRUE(match.Saw(hider, "death", {{"killer", match.actor(first)}}) ||
                (gapInFrames == 0 && match.Saw(hider, "death", {{"killer", match.actor(second)}})));
    for (const std::string& name : names_) {
      const PlayerNetworkController& copy = CopyOf(name, hider);
      // Checked on all four devices, since a late catch could leave the character dead on one of
      // them only.
      EXPECT_FALSE(copy.Health()->IsDead()) << name;
      EXPECT_EQ(copy.Role()->teamId, HideAndSeekMode::kSeekerTeam) << name;
      EXPECT_EQ(match.PlayerInt(name, hider, Props::DEATHS), 1) << name;
      EXPECT_EQ(match.PlayerInt(name, first, Props::KILLS), kills) << name;
    }
  }
}

// Thirty seconds before the round leave room for the test, which needs about 4.5 s after the phase
// begins: 0.5 in Play, 2 for the teams, 1 to settle and 1 to watch.
class HideAndSeekBeforeRoundTest : public HideAndSeekTest {
 protected:
  HideAndSeekBeforeRoundTest() : HideAndSeekTest(30) {}
};

TEST_F(HideAndSeekBeforeRoundTest, NoCatchWhileTheRoundForbidsDamage) {
  Play({"A", "B"}, RoundState::BeforeRound);
  // Everyone is created in the team division gave, a moment after the phase began.
  match.RunFor(2.0);
  const std::string seeker = seekers_.front();
  const std::string hider = hiders_.front();
  // The seeker is already able to catch, so a missing catch can only come from the phase that
  // forbids damage.
  ASSERT_TRUE(match.character(seeker)->gameObject().GetComponent<CharacterCustomData>()->canCatch);
  Stage(seeker, hider, 1.0f);
  EXPECT_EQ(TurnAndWatch(seeker, hider, 1.0), std::nullopt);
}

TEST_F(HideAndSeekTest, TheLastCaughtHiderJoinsTheSeekersWhoWinAndTheSeekerLinesTellWhoCaughtWhom) {
  Play({"A", "B"});
  const std::string seeker = seekers_.front();
  const std::string hider = hiders_.front();
  // The text is built on the viewer's device from that device's copy, so it shows what this viewer
  // would read.
  const auto line = [&](const std::string& viewer, const std::string& of) {
    std::string text;
    match.On(viewer, [&] { text = Mode(viewer).GetCustomPlayerInfo(CopyOf(viewer, of)); });
    return text;
  };
  EXPECT_EQ(line(hider, seeker), "Caught : <b>0</b> | First seeker");
  // A hider has no line, which keeps the seekers' list about seekers only.
  EXPECT_EQ(line(seeker, hider), "");

  Stage(seeker, hider, 1.0f);
  // This hider is the only one, so the catch leaves nobody to find and ends the round.
  ASSERT_TRUE(TurnAndWatch(seeker, hider, 1.0).has_value());
  ASSERT_TRUE(match.RunUntil(
      [&] { return match.State(seeker) == RoundState::EndRound && match.State(hider) == RoundState::EndRound; }, 10))
      << match.Dump(seeker);
  for (const std::string& name : names_) {
    EXPECT_TRUE(match.Saw(name, "round_result", {{"winner", "Seekers"}, {"team", 2}})) << name;
    EXPECT_EQ(CopyOf(name, hider).Role()->teamId, HideAndSeekMode::kSeekerTeam) << name;
    EXPECT_EQ(line(name, seeker), "Caught : <b>1</b> | First seeker") << name;
    // The caught hider now has a seeker's line, with no catches of its own and a note that tells
    // it from the first seeker.
    EXPECT_EQ(line(name, hider), "Caught : <b>0</b> | Got caught") << name;
    // The counts move together: the hider leaves one side and joins the other, from 1 and 1 to 0
    // and 2.
    EXPECT_EQ(Hud(name).HidersLeft()->text(), "0") << name;
    EXPECT_EQ(Hud(name).SeakersLeft()->text(), "2") << name;
  }
}

}  // namespace
}  // namespace tavro::game::testing
