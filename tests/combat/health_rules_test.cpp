/*
 * Plays short matches on several simulated devices and checks who may damage whom, how a kill is
 * settled and what is published about it. A test typically starts a HealthMatch, shoots through
 * the shooter's copy of the victim's hit zone, and runs the match so that the call reaches the
 * other peers. Results are then read from each device's own copy of the character, because the
 * copies have to agree. Hit points start at 100 and a body hit doubles the weapon damage, so the
 * usual shot of 34 leaves 32.
 */
#include <gtest/gtest.h>

#include "health_fixture.h"

namespace tavro::game::testing {
namespace {

using Type = HitBox::HitBoxType;

// A hit that the rules forbid must not even leave the shooter's device, so the test counts the
// DoDamage calls as well as the hit points.
TEST(HealthRules, ModeAndRoundRulesDecideWhetherAHitIsSent) {
  struct Case {
    const char* name;
    GameType type;
    const char* mode;
    const char* map;
    HowDamageWork how;
    bool damageBeforeRound;
    RoundState phase;
    bool sent;
  };
  const Case cases[] = {
      {"team mates", GameType::TDM, "TDM", "Arena", HowDamageWork::DisableDamageOnSameTeams, false,
       RoundState::StartRound, false},
      {"damage off", GameType::DeathMatch, "DeathMatch", "Arena", HowDamageWork::DisableDamage, false,
       RoundState::StartRound, false},
      {"before round", GameType::DeathMatch, "DeathMatch", "Arena", HowDamageWork::EnableDamage, false,
       RoundState::BeforeRound, false},
      {"before round allowed", GameType::DeathMatch, "DeathMatch", "Arena", HowDamageWork::EnableDamage, true,
       RoundState::BeforeRound, true},
      {"playing", GameType::DeathMatch, "DeathMatch", "Arena", HowDamageWork::EnableDamage, false,
       RoundState::StartRound, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HealthMatch fight(EditedMode(c.type, [&](GameSettingsData& mode) {
      mode.howDamageWork = c.how;
      mode.enabelDamageBeforeRound = c.damageBeforeRound;
      // This replaces the 2 seconds set by EditedMode. Start may spend 3 seconds settling and up
      // to 15 waiting for spawn protection to end, and 18 is still inside the 30, so the
      // before-round cases really shoot before the round. It also stays under the 40 seconds that
      // Start allows for reaching the playing phase.
      mode.timeBeforeRound = 30;
    }));
    fight.Start(c.mode, c.map, {"A", "B"}, 1000, c.phase);
    // In team deathmatch put both on one team as each device sees it.
    if (c.type == GameType::TDM) {
      for (const char* viewer : {"A", "B"}) {
        fight.match.On(viewer, [&] {
          for (const char* of : {"A", "B"}) fight.Copy(viewer, of).Setup("RedFighter");
        });
      }
    }
    // Calls are compared with a count taken just before the shot, so anything sent while the match
    // was starting does not matter.
    const int before = fight.DamageCalls("A");
    fight.Shoot("A", "B", 34.0f, "AK47");
    fight.match.RunFor(0.3);
    EXPECT_EQ(fight.DamageCalls("A") > before, c.sent);
    // A sent hit costs 34 x 2 = 68 points and leaves 32.
    fight.ExpectHpEverywhere("B", c.sent ? 32 : 100);
  }
}

// CanDamage is asked on A's device, where A's own character is the local one and B's is a remote
// copy.
TEST(HealthRules, TheLocalPlayersOwnCharacterNeverPassesTheTest) {
  HealthMatch fight(EditedMode(GameType::DeathMatch, {}));
  fight.Start("DeathMatch", "Arena", {"A", "B"});
  fight.match.On("A", [&] {
    EXPECT_FALSE(fight.Health("A", "A").CanDamage());
    EXPECT_TRUE(fight.Health("A", "B").CanDamage());
    // A catcher naming the local player as the damager of himself.
    EXPECT_FALSE(fight.Health("A", "A").CanDamage(fight.Copy("A", "A")));
  });
}

// C has 100 points, so the body hit leaves 32 and the head hit of 102 kills. Both the shot after
// it and B's late call must change nothing: not the killer, the weapon text, the history or the
// scores.
TEST(HealthRules, TwoHitsThatTogetherKillKillOnceOnEveryPeerByTheFirst) {
  HealthMatch fight(EditedMode(GameType::DeathMatch, {}));
  fight.Start("DeathMatch", "Arena", {"A", "B", "C"});
  fight.Shoot("A", "C", 34.0f, "AK47", Type::body);  // 68
  fight.Shoot("A", "C", 34.0f, "AK47", Type::head);  // 102: the kill
  fight.Shoot("A", "C", 34.0f, "AK47", Type::leg);   // sent after the kill: ignored everywhere
  fight.match.RunFor(0.5);
  // A late call against the dead copy, from a player who has not heard of the death.
  fight.match.On("B", [&] {
    // This goes straight to the view because a shot through B's hit zone might already be stopped
    // on B's device, and the point here is what the receiving copies do with it.
    fight.Copy("B", "C").PhotonView()->Rpc("DoDamage", realtime::RpcTarget::All,
                                           {20, protocol::PlayerRef{fight.match.actor("B")}, std::string("Deagle")});
  });
  fight.match.RunFor(0.5);
  for (const char* viewer : {"A", "B", "C"}) {
    SCOPED_TRACE(viewer);
    CharacterHealth& copy = fight.Health(viewer, "C");
    EXPECT_TRUE(copy.IsDead());
    EXPECT_EQ(copy.HP(), 0);
    EXPECT_EQ(copy.Killer(), fight.match.actor("A"));
    EXPECT_EQ(copy.KillerWeapon(), "AK47 + Head");
    // Hits by one player are added up in a single entry: 68 + 102 = 170. The total keeps the full
    // amounts even though C had only 100 points to lose.
    ASSERT_EQ(copy.damageHistory().size(), 1u);
    EXPECT_EQ(copy.damageHistory()[0].damage, 170.0f);
    // Two events stand for the body and head hits; the leg hit and the Deagle call leave none.
    EXPECT_EQ(fight.match.CountEvents(viewer, "damage", "victim", fight.match.actor("C")), 2);
  }
  EXPECT_EQ(fight.match.CountEvents("C", "death", "killer", fight.match.actor("A")), 1);
  EXPECT_EQ(fight.match.PlayerInt("B", "A", "Kills"), 1);
  EXPECT_EQ(fight.match.PlayerInt("B", "B", "Kills"), 0);
  EXPECT_EQ(fight.match.PlayerInt("B", "C", "Deaths"), 1);
  ASSERT_EQ(fight.Recorder("A").killLines.size(), 1u);
  EXPECT_EQ(fight.Recorder("A").killLines[0].weapon, "AK47 + Head");
  // The kill line is published on the killer's device, so B, who merely watched, has none.
  EXPECT_TRUE(fight.Recorder("B").killLines.empty());
}

// The threshold is half the full health in integer division: 101 / 2 gives 50, so 50 points earn
// the assist and 49 do not. The killer is left out, which is why A's own 60 in the second case
// names nobody, B's 40 being short of 50.
TEST(HealthRules, AssistNamesTheBiggestOtherAttackerAtHalfTheFullHealthInWholePoints) {
  struct Hit {
    const char* by;
    int amount;
  };
  struct Case {
    const char* name;
    int fullHp;
    std::vector<Hit> hits;  // in order; the last one kills
    const char* support;    // "" for none
  };
  const Case cases[] = {
      {"B kills after A's 60", 100, {{"A", 60}, {"B", 40}}, "A"},
      {"A kills after dealing 60", 100, {{"B", 40}, {"A", 60}}, ""},
      {"threshold 50 of 101", 101, {{"A", 50}, {"D", 10}, {"B", 41}}, "A"},
      {"49 of 101 is short", 101, {{"A", 49}, {"D", 11}, {"B", 41}}, ""},
      {"a tie goes to the earliest", 100, {{"A", 50}, {"D", 50}}, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HealthMatch fight(EditedMode(GameType::DeathMatch, {}));
    fight.Start("DeathMatch", "Arena", {"A", "B", "C", "D"});
    // The full health is set on C's own device and needs the following run to reach the other
    // copies, otherwise the kill would be worked out from different totals.
    fight.match.On("C", [&] { fight.Health("C", "C").UpdateHP(c.fullHp); });
    fight.match.RunFor(0.3);
    for (const Hit& hit : c.hits) {
      // The leg multiplier is 1, so the amounts in the table are exactly the points taken.
      fight.Shoot(hit.by, "C", static_cast<float>(hit.amount), "Gun", Type::leg);
      fight.match.RunFor(0.3);
    }
    const std::string killer = c.hits.back().by;
    // The last hit in each case brings the sum to the full health, for example 50 + 10 + 41 = 101,
    // so its dealer is the killer and holds the kill line.
    auto& lines = fight.Recorder(killer).killLines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].killer, fight.match.DisplayName(killer));
    EXPECT_EQ(lines[0].dead, fight.match.DisplayName("C"));
    EXPECT_EQ(lines[0].weapon, "Gun");
    EXPECT_EQ(lines[0].support, *c.support ? fight.match.DisplayName(c.support) : "");
  }
}

TEST(HealthRules, AnUnkillablePlayerShowsTheHighlighterEverywhereAndTakesNoDamageUntilReleased) {
  HealthMatch fight(EditedMode(GameType::DeathMatch, {}));
  fight.Start("DeathMatch", "Arena", {"A", "B", "C"});
  std::vector<engine::GameObject*> highlighters;
  for (const char* viewer : {"A", "B", "C"}) {
    fight.match.On(viewer, [&] {
      CharacterHealth& copy = fight.Health(viewer, "B");
      auto& highlighter = fight.match.device(viewer).CreateObject("Highlighter", &copy.gameObject());
      // Hidden at first, so that finding it active later proves the state arrived on that device.
      highlighter.SetActive(false);
      copy.unkillableHighlighter = &highlighter;
      highlighters.push_back(&highlighter);
    });
  }
  // Set on B's own device alone; the highlighters of A and C can change only if the state travels.
  fight.match.On("B", [&] { fight.Health("B", "B").SetUnkillable(true); });
  fight.match.RunFor(0.3);
  for (auto* highlighter : highlighters) EXPECT_TRUE(highlighter->activeSelf());
  fight.Shoot("A", "B", 34.0f, "AK47");
  fight.Shoot("C", "B", 34.0f, "AK47");
  fight.match.RunFor(0.3);
  fight.ExpectHpEverywhere("B", 100);

  fight.match.On("B", [&] { fight.Health("B", "B").SetUnkillable(false); });
  fight.match.RunFor(0.3);
  for (auto* highlighter : highlighters) EXPECT_FALSE(highlighter->activeSelf());
  // The same shot that was ignored before now takes 68 points, so the release has reached the
  // shooter and the victim.
  fight.Shoot("A", "B", 34.0f, "AK47");
  fight.match.RunFor(0.3);
  fight.ExpectHpEverywhere("B", 32);
}

TEST(HealthRules, FallDamageStaysOnTheVictimsDeviceAndAFallingDeathIsAnnouncedAsFellDown) {
  HealthMatch fight(EditedMode(GameType::DeathMatch, {}));
  fight.Start("DeathMatch", "Arena", {"A", "B"});
  const int calls = fight.DamageCalls("A");
  // 100 points are all that B has, so this single fall is deadly without any zone multiplier.
  fight.match.On("B", [&] { fight.Health("B", "B").LocalDamage(100); });
  fight.match.RunFor(0.3);
  // A would have seen a DoDamage call if the fall had been sent like a shot.
  EXPECT_EQ(fight.DamageCalls("A"), calls);
  EXPECT_TRUE(fight.Health("B", "B").IsDead());
  EXPECT_EQ(fight.Health("B", "B").KillerWeapon(), "fall");
  const auto& status = fight.Recorder("B").statusLines;
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back(), fight.match.DisplayName("B") + " fell down");
}

}  // namespace
}  // namespace tavro::game::testing
