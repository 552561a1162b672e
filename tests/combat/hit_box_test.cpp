/*
 * Checks how a hit zone turns weapon damage into the amount and weapon text that peers receive,
 * and how zones are set up on own and remote characters. The arithmetic is tested both through
 * real shots in a match and directly on the static functions with extreme inputs. The setup test
 * then casts a ray to show that a remote head can be found by a physics query.
 */
#include <limits>

#include <gtest/gtest.h>

#include "game/combat/hit_box.h"
#include "health_fixture.h"
#include "platform/engine/layers.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/transform.h"

namespace tavro::game::testing {
namespace {

using Type = HitBox::HitBoxType;

TEST(HitBox, ZoneMultipliesTheWeaponDamageAndNamesTheHead) {
  struct Case {
    Type type;
    int amount;
    const char* weapon;
  };
  const Case cases[] = {
      {Type::head, 102, "AK47 + Head"},
      {Type::body, 68, "AK47"},
      {Type::leg, 34, "AK47"},
      {Type::hand, 34, "AK47"},
  };
  HealthMatch fight(EditedMode(GameType::DeathMatch, {}));
  fight.Start("DeathMatch", "Arena", {"A", "B"});
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // The points are refilled for each zone, so a head hit of 102 does not kill and each case
    // starts from the same 1000.
    fight.match.On("B", [&] { fight.Health("B", "B").UpdateHP(1000); });
    fight.match.RunFor(0.3);
    fight.Shoot("A", "B", 34.0f, "AK47", c.type);
    fight.match.RunFor(0.3);
    fight.ExpectHpEverywhere("B", 1000 - c.amount);
    EXPECT_TRUE(fight.match.Saw("B", "damage",
                                {{"victim", fight.match.actor("B")},
                                 {"amount", c.amount},
                                 {"weapon", c.weapon},
                                 {"by", fight.match.actor("A")}}));
  }
}

TEST(HitBox, AmountTruncatesAndCannotWrapIntoAHeal) {
  // 33.9 x 2 is 67.8, and the fraction is dropped rather than rounded.
  EXPECT_EQ(HitBox::DamageAmount(33.9f, Type::body), 67);
  // An oversized product stops at the largest int instead of wrapping to a negative amount, while
  // NaN and negative damage become 0.
  EXPECT_EQ(HitBox::DamageAmount(std::numeric_limits<float>::infinity(), Type::head), std::numeric_limits<int>::max());
  EXPECT_EQ(HitBox::DamageAmount(std::numeric_limits<float>::quiet_NaN(), Type::head), 0);
  EXPECT_EQ(HitBox::DamageAmount(-20.0f, Type::leg), 0);
  // A value outside the enum counts as a plain hit, with multiplier 1.
  EXPECT_EQ(HitBox::MultiplierOf(static_cast<Type>(7)), 1);
}

TEST(HitBox, RemoteZonesAreBloodTriggersOnTheRemotePlayerLayerAndOwnZonesHaveNoCollider) {
  HealthMatch fight(EditedMode(GameType::DeathMatch, {}));
  fight.Start("DeathMatch", "Arena", {"A", "B"});
  for (HitBox* own : fight.Copy("A", "A").gameObject().GetComponentsInChildren<HitBox>(true)) {
    EXPECT_EQ(own->gameObject().GetComponent<engine::Collider>(), nullptr);
    EXPECT_EQ(own->Player(), &fight.Copy("A", "A"));
  }
  const auto remote = fight.Copy("A", "B").gameObject().GetComponentsInChildren<HitBox>(true);
  // One zone for each of head, body, leg and hand.
  ASSERT_EQ(remote.size(), 4u);
  for (HitBox* zone : remote) {
    ASSERT_NE(zone->hitBoxCollision(), nullptr);
    EXPECT_TRUE(zone->hitBoxCollision()->isTrigger());
    EXPECT_EQ(zone->gameObject().layer(), engine::layers::RemotePlayer);
    EXPECT_EQ(zone->gameObject().tag(), "Blood");
  }

  // A ray at the head height of B's copy meets the head zone.
  fight.match.On("A", [&] {
    const glm::vec3 feet = fight.Copy("A", "B").transform().position();
    const glm::vec3 from = feet + glm::vec3(0.0f, 1.62f, -5.0f);
    // The zones are triggers, so the ray would pass through them without this option.
    engine::QueryOptions triggers;
    triggers.includeTriggers = true;
    // The ray starts 5 units behind B and runs 10 units along +z, so it passes through B's
    // position at head height.
    const auto hit =
        engine::Physics::Raycast(from, {0, 0, 1}, 10.0f, engine::layers::Mask(engine::layers::RemotePlayer), triggers);
    ASSERT_TRUE(hit.has_value());
    HitBox* zone = hit->collider->gameObject().GetComponent<HitBox>();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->hitBoxType, Type::head);
  });
}

}  // namespace
}  // namespace tavro::game::testing
