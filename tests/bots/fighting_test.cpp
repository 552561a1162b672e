/*
 * Plays matches on simulated devices to check how bots fight: whom they pick by sight, how skill
 * delays the first hit, when they reload and whether several of them score. Where position or
 * ammunition matters, the test places the characters and arms the gun first and turns the device
 * into a bot last, so the bot starts from a known state. The sight test questions a BotMind
 * directly; the others judge by logged damage, the gun's own state or the kill counts.
 */
#include <set>

#include <gtest/gtest.h>

#include "bot_match.h"
#include "game/bots/bot_mind.h"
#include "game/combat/weapon.h"
#include "game/combat/weapon_manager.h"
#include "game/combat/weapon_script.h"
#include "game/items/weapon_data.h"
#include "game/match/player_properties.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"

namespace tavro::game::testing {
namespace {

// The gun in the device's hands, the primary one taken out first when needed.
WeaponScript& HeldGun(BotMatch& fight, const std::string& name) {
  WeaponScript* gun = nullptr;
  fight.match.On(name, [&] {
    auto* manager = fight.match.character(name)->gameObject().GetComponent<WeaponManager>();
    ASSERT_NE(manager, nullptr);
    if (Weapon* primary = manager->GetWeaponOfClass(WeaponData::Class::Primary); primary != manager->CurrentWeapon()) {
      ASSERT_NE(primary, nullptr);
      manager->SelectWeapon(*primary->data);
    }
    gun = manager->CurrentWeapon()->firstPersonWeapon.Get();
  });
  // Gives the change of weapon time to take effect before the caller edits the magazine or hands
  // the device to a bot.
  fight.match.RunFor(0.5);
  EXPECT_NE(gun, nullptr);
  return *gun;
}

TEST(BotSight, TheNearestEnemyInSightIsChosenNeverOneBehindAWall) {
  // A stands in House's south-west room; B is nearer but behind the wall at x = -5.
  BotMatch house("House", {"A", "B", "C"});
  house.Place("A", {-8.0f, 0.0f, -6.0f});
  house.Place("B", {-3.0f, 0.0f, -6.0f});
  struct Case {
    const char* what;
    glm::vec3 c;
    std::optional<std::string> seen;
  };
  const Case cases[] = {
      {"C in the same room, further than B", {-8.0f, 0.0f, -11.0f}, "C"},
      {"C behind the wall as well", {-2.0f, 0.0f, -10.0f}, std::nullopt},
      {"C in the next room north, behind the wall at z = 0", {-8.0f, 0.0f, 4.0f}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    house.Place("C", c.c);
    house.match.RunFor(1.0);
    std::optional<std::string> seen;
    house.match.On("A", [&] {
      // A new mind for each case keeps no memory of an earlier sighting. No bot drives it, so the
      // test fills in position and eyes itself before asking, and the filter accepts everybody so
      // that sight alone decides.
      BotMind mind(house.match.device("A"), 1.0f, 1);
      mind.position = BotSenses::Position(*house.match.character("A"));
      mind.eyes = BotSenses::Eyes(*house.match.character("A"));
      mind.senses.BeginThink();
      const auto sighting = mind.FindEnemy([](const PlayerNetworkController&) { return true; });
      if (sighting) seen = sighting->enemy->OwnerActor() == house.match.actor("C") ? "C" : "B";
    });
    EXPECT_EQ(seen, c.seen);
  }
}

TEST(BotAiming, AWeakBotTakesLongerToLandItsFirstHitThanAStrongOne) {
  const auto firstHit = [](float skill) -> std::optional<double> {
    BotMatch arena("Arena", {"A", "B"});
    // B stands 8 m behind A's back in the open.
    arena.Place("A", {-4.0f, 0.0f, -16.0f}, -90.0f);
    arena.Place("B", {4.0f, 0.0f, -16.0f}, -90.0f);
    arena.match.RunFor(0.5);
    HeldGun(arena, "A");
    // The clock starts before the bot does, so the measured time includes turning round to face B.
    const double start = arena.match.Now();
    arena.MakeBot("A", skill);
    arena.match.RunUntil([&] { return arena.FirstHitBy("A", "B", start).has_value(); }, 20.0);
    const auto hit = arena.FirstHitBy("A", "B", start);
    return hit ? std::optional<double>(*hit - start) : std::nullopt;
  };
  const std::optional<double> weak = firstHit(0.05f);
  const std::optional<double> strong = firstHit(0.95f);
  ASSERT_TRUE(strong.has_value());
  ASSERT_TRUE(weak.has_value());
  // The weak bot must trail by a clear margin: if the strong one hits after 1.2 s, the weak one
  // has to need more than 1.5 s.
  EXPECT_GT(*weak, *strong + 0.3);
  EXPECT_LT(*strong, 2.0);
}

TEST(BotMagazine, ReloadsWhenEmptyOrLowWithNobodyInSight) {
  struct Case {
    const char* what;
    int inMagazine;
    bool reloads;
  };
  const Case cases[] = {
      {"empty", 0, true},
      {"low", 4, true},
      {"well filled", 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // B is two walls away, out of sight.
    BotMatch house("House", {"A", "B"});
    house.Place("A", {-10.0f, 0.0f, -6.0f});
    house.Place("B", {10.0f, 0.0f, -6.0f});
    WeaponScript& gun = HeldGun(house, "A");
    gun.machineGun.bulletsLeft = c.inMagazine;
    gun.machineGun.clips = 60;
    house.MakeBot("A", 1.0f);
    house.match.RunFor(0.5);
    // isReload holds only while the reload runs, so half a second must be enough for the bot to
    // begin but not to finish.
    EXPECT_EQ(gun.isReload, c.reloads);
    if (!c.reloads) continue;
    EXPECT_TRUE(house.match.RunUntil([&] { return !gun.isReload; }, 5.0));
    EXPECT_EQ(gun.machineGun.bulletsLeft, gun.machineGun.bulletsPerClip);
  }
}

TEST(BotDeathMatch, SeveralBotsScoreKills) {
  const std::vector<std::string> names = {"A", "B", "C", "D"};
  BotMatch arena("Arena", names);
  for (const auto& name : names) arena.MakeBot(name, 0.7f);
  arena.match.RunFor(60.0);
  std::set<std::string> killers;
  for (const auto& name : names) {
    // All scores are read from A's device, so the other players' kills must have reached it over
    // the network. One bot with every kill would not pass.
    if (arena.match.PlayerInt("A", name, PlayerPropertiesExtensions::KILLS) > 0) killers.insert(name);
  }
  EXPECT_GE(killers.size(), 2u) << arena.match.Dump("A");
}

}  // namespace
}  // namespace tavro::game::testing
