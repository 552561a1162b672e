/*
 * Checks how bots play the three Murder roles: the bystander collects evidence, the murderer
 * strikes only unobserved, and the detective shoots only after witnessing a killing. The fixture
 * plays the mode on the plain rule object, and the tests ask it who holds a role instead of
 * assuming a name. Each test then places all three characters, turns just the role under test into
 * a bot and judges by button taps or by damage logged on the victim's device.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "bot_match.h"
#include "game/combat/hit_box.h"
#include "game/match/damage_ceiling.h"
#include "game/match/game_mode.h"
#include "game/match/game_settings.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game::testing {
namespace {

const std::vector<std::string> kPlayers = {"A", "B", "C"};

// Murder's roles and weapons on the plain rule object: the roles are what the bots read.
class MurderMatch : public BotMatch {
 public:
  MurderMatch()
      : BotMatch("House", kPlayers, "Murder",
                 [](GameModeRegistry& modes) { modes.Register<GameMode>(GameType::Murder); }) {}

  // The device whose own character has the role team (2) or name.
  std::string Holder(int team, const std::string& roleName = "") {
    // Each character is read on its owner's device. Bystander and detective share team 1, so they
    // need the role name as well, while team 2 is enough for the murderer. An empty result means
    // nobody matched, which callers check before placing anyone.
    for (const auto& name : kPlayers) {
      const Role* role = match.character(name)->Role();
      if (role != nullptr && role->teamId == team && (roleName.empty() || role->name == roleName)) return name;
    }
    return "";
  }
  // Keeps the order of kPlayers: for "B" it gives "A" and "C", so callers can use indexes 0 and 1.
  std::vector<std::string> Others(const std::string& name) {
    std::vector<std::string> others;
    std::copy_if(kPlayers.begin(), kPlayers.end(), std::back_inserter(others),
                 [&](const std::string& other) { return other != name; });
    return others;
  }
};

TEST(BotBystander, WalksToEvidenceItSeesAndTapsThePickUpButtonWhenItShows) {
  MurderMatch house;
  const std::string bystander = house.Holder(1, "Bystander");
  ASSERT_FALSE(bystander.empty());
  // Everybody else is two walls away, so nobody armed is in sight.
  const std::vector<std::string> others = house.Others(bystander);
  house.Place(others[0], {10.0f, 0.0f, 8.0f});
  house.Place(others[1], {12.0f, 0.0f, 8.0f});
  house.Place(bystander, {-10.0f, 0.0f, -4.0f}, 0.0f);
  const glm::vec3 evidencePoint(-13.5f, 0.5f, -5.0f);
  engine::Device& device = house.match.device(bystander);
  engine::Button* pickUp = nullptr;
  int taps = 0;
  engine::Subscription tapped;
  house.match.On(bystander, [&] {
    engine::GameObject& evidence = device.CreateObject("evidence");
    evidence.SetTag("Evidence");
    evidence.transform().SetPosition(evidencePoint);
    auto& collider = evidence.AddComponent<engine::BoxCollider>();
    collider.SetSize(glm::vec3(0.3f));
    // As a trigger the box can be detected without blocking the bot that walks up to it.
    collider.SetIsTrigger(true);
    engine::GameObject& hud = device.CreateObject("FakeMurderHUD");
    pickUp = &engine::WidgetRegistry::On(hud).Add<engine::Button>("pickUpButton");
    pickUp->gameObject().SetActive(false);
    tapped = pickUp->onClick.Subscribe([&] { ++taps; });
  });
  house.MakeBot(bystander, 0.8f);
  // The HUD offers the pick-up while the view ray would find the evidence: close and looked at.
  const bool picked = house.match.RunUntil(
      [&] {
        // The condition also plays the HUD's part, updating the button each time it is evaluated.
        // The bot starts about 3.6 m away on the floor plan, so the button stays hidden until it
        // has walked within 2.5 m and turned to within about 18 degrees (cosine 0.95).
        PlayerNetworkController* me = house.match.character(bystander);
        const glm::vec3 eyes = BotSenses::Eyes(*me);
        const glm::vec3 toward = glm::normalize(evidencePoint - eyes);
        const bool looked = glm::dot(toward, house.match.controller(bystander)->MainCamera()->forward()) > 0.95f;
        pickUp->gameObject().SetActive(glm::distance(eyes, evidencePoint) < 2.5f && looked);
        return taps > 0;
      },
      12.0);
  EXPECT_TRUE(picked) << "stopped at " << house.Where(bystander).x << ", " << house.Where(bystander).z;
}

TEST(BotMurderer, StrikesOnlyWhileNobodyElseCanSeeItOnceTheRoundIsUnderWay) {
  struct Case {
    const char* what;
    glm::vec3 witness;
    bool opening;  // still in the round's first seconds
    bool strikes;
  };
  const Case cases[] = {
      {"a witness in the same room", {-13.0f, 0.0f, -2.0f}, false, false},
      {"the only other player two walls away", {10.0f, 0.0f, 8.0f}, false, true},
      {"alone with the victim as the round opens", {10.0f, 0.0f, 8.0f}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MurderMatch house;
    const std::string murderer = house.Holder(2);
    ASSERT_FALSE(murderer.empty());
    // Waiting here takes the first two cases past the opening. The third uses the same positions
    // as the second but skips the wait, so only the round's age can hold the murderer back.
    if (!c.opening) house.match.RunFor(20.0);
    const std::vector<std::string> others = house.Others(murderer);
    const std::string& victim = others[0];
    house.Place(murderer, {-10.0f, 0.0f, -6.0f}, 180.0f);
    house.Place(victim, {-10.0f, 0.0f, -10.0f});
    house.Place(others[1], c.witness);
    house.match.RunFor(0.5);
    const double start = house.match.Now();
    house.MakeBot(murderer, 0.9f);
    // The result is not checked here because a case without a strike is meant to run the full 8 s.
    // The line below decides, counting only damage since `start`.
    house.match.RunUntil([&] { return house.FirstHitBy(murderer, victim, start).has_value(); }, 8.0);
    EXPECT_EQ(house.FirstHitBy(murderer, victim, start).has_value(), c.strikes);
  }
}

TEST(BotDetective, ShootsOnlyThePlayerItSawStandArmedOverAFreshBody) {
  // Both runs use the same positions, so the run without a strike shows that merely seeing the
  // murderer does not make the detective shoot.
  for (const bool strike : {false, true}) {
    SCOPED_TRACE(strike ? "the murderer strikes" : "nobody strikes");
    MurderMatch house;
    const std::string detective = house.Holder(1, "Detective");
    const std::string murderer = house.Holder(2);
    ASSERT_FALSE(detective.empty());
    ASSERT_FALSE(murderer.empty());
    std::string victim;
    for (const auto& name : house.Others(detective)) {
      if (name != murderer) victim = name;
    }
    house.Place(detective, {-10.0f, 0.0f, -3.0f}, 180.0f);
    house.Place(murderer, {-12.0f, 0.0f, -10.0f});
    house.Place(victim, {-12.5f, 0.0f, -11.0f});
    house.match.RunFor(0.5);
    const double start = house.match.Now();
    house.MakeBot(detective, 0.9f);
    // The detective must already be thinking when the blow lands, since it has to witness it.
    house.match.RunFor(0.3);
    // The murderer's knife strikes the victim, as every peer hears it.
    std::vector<engine::Subscription> ceilings;
    // The ceiling is kept per device, so it is raised on all three to let the blow of 100 through.
    // The subscriptions are held until the run ends.
    for (const auto& name : kPlayers) {
      ceilings.push_back(
          DamageCeiling::Of(house.match.device(name)).Add([](const PlayerNetworkController&, std::string_view) {
            return 1000;
          }));
    }
    house.match.On(murderer, [&] {
      for (PlayerNetworkController* copy : house.match.controller(murderer)->Players()) {
        // The strike goes to the victim's copy on the murderer's device. Without a strike every
        // copy is skipped, so nobody is hurt.
        if (!strike || copy->OwnerActor() != house.match.actor(victim)) continue;
        for (HitBox* zone : copy->gameObject().GetComponentsInChildren<HitBox>(true)) {
          // Only the body zone is hit, so the character's other zones do not add blows of their
          // own.
          if (zone->hitBoxType == HitBox::HitBoxType::body) zone->ApplyDamage(100.0f, "Kabar");
        }
      }
    });
    house.match.RunUntil([&] { return house.FirstHitBy(detective, murderer, start).has_value(); }, 6.0);
    EXPECT_EQ(house.FirstHitBy(detective, murderer, start).has_value(), strike);
  }
}

}  // namespace
}  // namespace tavro::game::testing
