/*
 * Covers what shots leave behind and what flying or exploding things do to a player. Bullet marks
 * are made through each device's BulletProjectilesController, which keeps live marks in a list and
 * moves them to a pool when their time is up. Explosions and bullets are created on A's device at
 * B's remote copy and deal damage through its hit zones, so the zone multipliers and mode rules
 * apply to them as well. Game time is advanced by hand, and the lifetime checks depend on those
 * sums.
 */
#include <gtest/gtest.h>

#include "game/combat/bullet.h"
#include "game/combat/bullet_projectiles_controller.h"
#include "game/combat/explosion_damage.h"
#include "health_fixture.h"
#include "platform/engine/transform.h"

namespace tavro::game::testing {
namespace {

using Type = HitBox::HitBoxType;

TEST(Projectiles, MarksReachEveryPeerReturnToThePoolAfterTwelveSecondsAndAreReused) {
  HealthMatch fight(EditedMode(GameType::DeathMatch, {}));
  fight.Start("DeathMatch", "Arena", {"A", "B"});
  BulletProjectilesController* onA = nullptr;
  BulletProjectilesController* onB = nullptr;
  fight.match.On("A", [&] { onA = BulletProjectilesController::Instance(); });
  fight.match.On("B", [&] { onB = BulletProjectilesController::Instance(); });
  ASSERT_NE(onA, nullptr);
  ASSERT_NE(onB, nullptr);

  // glm takes w first, so this is the identity rotation.
  const glm::quat flat(1.0f, 0.0f, 0.0f, 0.0f);
  fight.match.On("A", [&] { onA->TryCreateNewProjectile({1, 0, 0}, flat); });
  fight.match.RunFor(1.0);
  fight.match.On("A", [&] { onA->TryCreateNewProjectile({2, 0, 0}, flat); });
  fight.match.RunFor(0.2);
  // A made both marks, so finding two on B shows that they travel to the other peer.
  ASSERT_EQ(onB->bulletsList().size(), 2u);
  engine::GameObject* first = onA->bulletsList()[0];
  EXPECT_EQ(first->name().rfind("Projectile_", 0), 0u);

  // 1.0 + 0.2 + 11.0 = 12.2 seconds have passed for the first mark but only 11.2 for the second,
  // so exactly one is back in the pool.
  fight.match.RunFor(11.0);  // 12.2 s after the first
  EXPECT_EQ(onA->bulletsList().size(), 1u);
  EXPECT_EQ(onA->bulletsPool().size(), 1u);
  EXPECT_FALSE(first->activeSelf());
  fight.match.RunFor(1.0);  // past 13 s: the second is back too
  EXPECT_EQ(onA->bulletsPool().size(), 2u);

  fight.match.On("A", [&] { onA->TryCreateNewProjectile({3, 0, 0}, flat); });
  fight.match.RunFor(0.2);
  ASSERT_EQ(onA->bulletsList().size(), 1u);
  // Both marks are pooled now, and the one that returned first is taken again: same object, made
  // active and moved to x = 3.
  EXPECT_EQ(onA->bulletsList()[0], first);
  EXPECT_TRUE(first->activeSelf());
  EXPECT_NEAR(first->transform().position().x, 3.0f, 1e-4f);
}

TEST(Projectiles, ClearingHidesLiveMarksWhichStillReturnOnTheirOwnTimers) {
  HealthMatch fight(EditedMode(GameType::DeathMatch, {}));
  fight.Start("DeathMatch", "Arena", {"A", "B"});
  BulletProjectilesController* onA = nullptr;
  fight.match.On("A", [&] { onA = BulletProjectilesController::Instance(); });
  const glm::quat flat(1.0f, 0.0f, 0.0f, 0.0f);
  fight.match.On("A", [&] { onA->TryCreateNewProjectile({1, 0, 0}, flat); });
  fight.match.RunFor(0.2);
  fight.match.On("A", [&] { onA->RemoveAllProjectiles(); });
  // Clearing hides the mark but leaves it in the live list, so it is not available for reuse until
  // its own timer ends.
  ASSERT_EQ(onA->bulletsList().size(), 1u);
  EXPECT_FALSE(onA->bulletsList()[0]->activeSelf());
  fight.match.On("A", [&] { onA->TryCreateNewProjectile({2, 0, 0}, flat); });
  fight.match.RunFor(0.2);
  EXPECT_EQ(onA->bulletsList().size(), 2u);  // a new mark: the hidden one is not pooled yet
  // The newer mark is now 12.2 seconds old and the hidden one 12.4, so both timers have run out.
  fight.match.RunFor(12.0);
  EXPECT_TRUE(onA->bulletsList().empty());
  EXPECT_EQ(onA->bulletsPool().size(), 2u);
}

// An explosion at B's head: a head hit of the explosion's damage, under the same rules as a shot.
TEST(Projectiles, ExplosionsDamageThroughHitZonesUnderTheSameRules) {
  struct Case {
    const char* name;
    HowDamageWork how;
    bool isRemote;
    int hpAfter;
  };
  const Case cases[] = {
      {"damage on", HowDamageWork::EnableDamage, false, 10},
      {"damage off", HowDamageWork::DisableDamage, false, 100},
      {"a showing copy deals nothing", HowDamageWork::EnableDamage, true, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HealthMatch fight(EditedMode(GameType::DeathMatch, [&](GameSettingsData& mode) { mode.howDamageWork = c.how; }));
    // Without a limit from the fixture, damage is held to what the game registers, so the
    // explosion's 30 is declared on both devices, the sender's and the victim's.
    fight.Start("DeathMatch", "Arena", {"A", "B"}, std::nullopt);
    for (const char* name : {"A", "B"}) ExplosionDamage::Declare(fight.match.device(name), 30.0f);
    fight.match.On("A", [&] {
      const glm::vec3 head = fight.Zone("A", "B", Type::head).transform().position();
      auto& blast = fight.match.device("A").CreateObject("Blast");
      // At distance zero there is no falloff, so the head zone gets the full 30.
      blast.transform().SetPosition(head);
      auto& explosion = blast.AddComponent<ExplosionDamage>();
      explosion.explosionDamage = 30.0f;
      explosion.isRemote = c.isRemote;
    });
    fight.match.RunFor(0.5);
    // 30 x 3 = 90 leaves 10. If other zones in reach were hit as well, B would have fewer points
    // left.
    fight.ExpectHpEverywhere("B", c.hpAfter);
    if (c.hpAfter != 100) {
      EXPECT_EQ(fight.Health("B", "B").damageHistory().size(), 1u);
    }
  }
}

// The falloff is linear: at half the radius, 100 x (1 - 2.5 / 5) = 50. At 7 the same formula would
// give -40, so the result has to stop at 0 and never heal.
TEST(Projectiles, ExplosionDamageFallsOffToNothingAtTheRadius) {
  ExplosionDamage explosion;
  explosion.explosionRadius = 5.0f;
  explosion.explosionDamage = 100.0f;
  EXPECT_FLOAT_EQ(explosion.DamageAt(0.0f), 100.0f);
  EXPECT_FLOAT_EQ(explosion.DamageAt(2.5f), 50.0f);
  EXPECT_FLOAT_EQ(explosion.DamageAt(5.0f), 0.0f);
  EXPECT_FLOAT_EQ(explosion.DamageAt(7.0f), 0.0f);
}

TEST(Projectiles, ABulletDamagesARemoteHitZoneButNeverAnObjectTaggedPlayer) {
  HealthMatch fight(EditedMode(GameType::DeathMatch, {}));
  fight.Start("DeathMatch", "Arena", {"A", "B"});
  // Tags the body zone of A's copy, then fires at it from 3 units away along +z. The tag is the
  // one thing that differs between the two shots.
  auto fire = [&](const std::string& tag) {
    fight.match.On("A", [&] {
      HitBox& body = fight.Zone("A", "B", Type::body);
      body.gameObject().SetTag(tag);
      const glm::vec3 target = body.transform().position();
      auto& shot = fight.match.device("A").CreateObject("Bullet");
      shot.transform().SetPosition(target + glm::vec3(0.0f, 0.0f, -3.0f));
      shot.transform().SetForward({0.0f, 0.0f, 1.0f});
      shot.AddComponent<Bullet>().SetupBullet("Rifle", 20);
    });
    fight.match.RunFor(0.5);
  };
  fire("Player");
  fight.ExpectHpEverywhere("B", 100);
  fire("Blood");
  // 20 x 2 for the body is 40. The 60 left also confirms that the first shot took nothing, even
  // late.
  fight.ExpectHpEverywhere("B", 60);
  EXPECT_TRUE(fight.match.Saw("B", "damage", {{"amount", 40}, {"weapon", "Rifle"}}));
}

}  // namespace
}  // namespace tavro::game::testing
