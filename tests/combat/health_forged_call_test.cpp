/*
 * Sends DoDamage calls directly on a victim's network view, so that whether they count rests on
 * the rules applied when a peer receives them. Each test starts a three-player deathmatch with a
 * limit of 102 per call, has A send one call at B, and then reads B's hit points on all three
 * devices. Refused calls must leave 100 points, and one call exactly at the limit must still take
 * them to 0.
 */
#include <gtest/gtest.h>

#include "health_fixture.h"

namespace tavro::game::testing {
namespace {

// A modified client sends DoDamage straight through the victim's view.
// The damage names `source` as its dealer (the sender itself unless given).
void Forge(HealthMatch& fight, const std::string& sender, const std::string& victim, int amount,
           const std::string& weapon, const std::string& source = "") {
  const int dealer = fight.match.actor(source.empty() ? sender : source);
  fight.match.On(sender, [&] {
    fight.Copy(sender, victim)
        .PhotonView()
        ->Rpc("DoDamage", realtime::RpcTarget::All, {amount, protocol::PlayerRef{dealer}, weapon});
  });
  fight.match.RunFor(0.3);
}

TEST(HealthForgedCall, EveryPeerRefusesDamageNoPlayCouldProduce) {
  struct Case {
    const char* name;
    bool senderDead;
    int amount;
    const char* weapon;
    const char* source = "";
  };
  const Case cases[] = {
      {"absurd amount", false, 1'000'000, "AK47"},
      {"just above the ceiling", false, 103, "AK47 + Head"},
      {"negative amount heals", false, -500, "AK47"},
      {"fall damage never travels", false, 10, "fall"},
      {"dead sender", true, 20, "AK47"},
      {"credited to another player", false, 20, "AK47", "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The held weapon's source: a head hit of 34 at most.
    HealthMatch fight(EditedMode(GameType::DeathMatch, {}));
    // 102 is a hit of 34 times the head multiplier of 3, so 103 is one point too many. The amounts
    // of -500, 10 and 20 are below the limit and must be refused for other reasons.
    fight.Start("DeathMatch", "Arena", {"A", "B", "C"}, 102);
    if (c.senderDead) {
      fight.match.Kill("A");
      // The death has to reach the other peers before the call does, or they would still see A
      // alive.
      fight.match.RunFor(0.3);
    }
    Forge(fight, "A", "B", c.amount, c.weapon, c.source);
    fight.ExpectHpEverywhere("B", 100);
    // Unchanged hit points could also come from damage that was healed or clamped, so the history
    // and the damage events must be empty too.
    for (const char* viewer : {"A", "B", "C"}) {
      EXPECT_TRUE(fight.Health(viewer, "B").damageHistory().empty()) << viewer;
      EXPECT_EQ(fight.match.CountEvents(viewer, "damage", "victim", fight.match.actor("B")), 0) << viewer;
    }
  }
}

TEST(HealthForgedCall, AHitWithinTheCeilingFromALivePlayerStillLands) {
  HealthMatch fight(EditedMode(GameType::DeathMatch, {}));
  fight.Start("DeathMatch", "Arena", {"A", "B", "C"}, 102);
  Forge(fight, "A", "B", 102, "AK47 + Head");
  fight.ExpectHpEverywhere("B", 0);
}

TEST(HealthForgedCall, ASpectatorCannotDamage) {
  HealthMatch fight(EditedMode(GameType::DeathMatch, {}));
  fight.Start("DeathMatch", "Arena", {"A", "B", "C"}, 102);
  fight.match.On("A", [&] { fight.match.controller("A")->SetupSpectator(fight.Copy("A", "B").transform()); });
  fight.match.RunFor(0.3);
  // 20 is well under the limit of 102, so A's spectator state is what has to stop it.
  Forge(fight, "A", "B", 20, "AK47");
  fight.ExpectHpEverywhere("B", 100);
}

}  // namespace
}  // namespace tavro::game::testing
