/*
 * Plays Murder rounds on House with four players and checks evidence, guns, kill lines and
 * disguises as the players' devices see them. The fixture waits for the round to run and then
 * sorts the players by role, since the tests address them as murderer, detective and bystanders.
 * Actions run inside match.On on the acting player's device, RunFor gives them time to reach the
 * others, and the checks read the rules object, HUD or event log of the viewers. One test needs no
 * round: it compares the evidence points of the shipped Murder maps with the number of evidence
 * objects.
 */
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "game/combat/hit_box.h"
#include "game/combat/weapon_manager.h"
#include "game/match/character_custom_data.h"
#include "game/match/character_health.h"
#include "game/match/color_type_converter.h"
#include "game/match/game_controller.h"
#include "game/match/game_settings.h"
#include "game/match/map_settings.h"
#include "game/match/network_view.h"
#include "game/match/player_network_controller.h"
#include "game/modes/evidence_settings.h"
#include "game/modes/mode_assets.h"
#include "game/modes/murder_hud.h"
#include "game/modes/murder_mode.h"
#include "match_fixture.h"
#include "platform/engine/content/map_scene_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/movement/my_character.h"

namespace tavro::game::testing {
namespace {

const std::vector<std::string> kPlayers = {"A", "B", "C", "D"};

// Takes the rules from that player's own controller, so the same question can be put to several
// devices and the answers compared. It throws when the mode is another one, which spares the
// callers a null check.
MurderMode& Rules(const MatchFixture& match, const std::string& name) {
  auto* rules = dynamic_cast<MurderMode*>(match.controller(name)->GameMode());
  if (rules == nullptr) throw std::runtime_error(name + " does not play the murder rules");
  return *rules;
}

// A player without a character or role yet gives an empty string, which matches none of the roles
// the fixture asks for.
std::string RoleOf(const MatchFixture& match, const std::string& name) {
  const PlayerNetworkController* character = match.character(name);
  return character != nullptr && character->Role() != nullptr ? character->Role()->name : "";
}

// Keeps the order of kPlayers: if B and D are the bystanders, B comes first.
std::vector<std::string> WithRole(const MatchFixture& match, const std::string& role) {
  std::vector<std::string> found;
  for (const std::string& name : kPlayers) {
    if (RoleOf(match, name) == role) found.push_back(name);
  }
  return found;
}

// The player must have a character already, as it is dereferenced before the component is looked
// up.
WeaponManager& Weapons(const MatchFixture& match, const std::string& name) {
  auto* weapons = match.character(name)->gameObject().GetComponent<WeaponManager>();
  if (weapons == nullptr) throw std::runtime_error(name + " has no weapon manager");
  return *weapons;
}

bool HoldsMagnum(const MatchFixture& match, const std::string& name) {
  for (const Weapon* weapon : Weapons(match, name).Weapons()) {
    if (weapon->data != nullptr && weapon->data->weaponName == WeaponData::Name::Magnum) return true;
  }
  return false;
}

// The killer's device shoots the victim's copy dead with the weapon it holds,
// the way a real kill reaches every peer.
void KillBy(MatchFixture& match, const std::string& victim, const std::string& killer) {
  match.On(killer, [&] {
    const Weapon* weapon = match.character(killer)->gameObject().GetComponent<WeaponManager>()->CurrentWeapon();
    // An ASSERT inside the lambda leaves just the lambda. The test is marked as failed, but the
    // caller goes on with its next line.
    ASSERT_NE(weapon, nullptr) << killer << " holds no weapon";
    for (PlayerNetworkController* copy : match.controller(killer)->Players()) {
      // Players() holds this device's copies of the characters, so the victim's copy is picked by
      // the actor number of its owner.
      if (copy->OwnerActor() != match.actor(victim)) continue;
      HitBox* zone = copy->gameObject().GetComponentInChildren<HitBox>(true);
      ASSERT_NE(zone, nullptr);
      // Death is asked before each shot, so firing stops with the killing one. The cap of 100 ends
      // the loop should the damage not take effect.
      for (int shot = 0; shot < 100 && !copy->Health()->IsDead(); ++shot) {
        zone->ApplyDamage(static_cast<float>(weapon->data->firstPerson.damage), weapon->data->firstPerson.weaponName);
      }
      ASSERT_TRUE(copy->Health()->IsDead()) << killer << " could not kill " << victim;
    }
  });
}

bool Shown(engine::Button* button) { return button != nullptr && button->gameObject().activeSelf(); }

// Four players in a murder round on House, past the before-round time, so
// that every player holds its role's weapons and sees its identity.
class MurderRound : public ::testing::Test {
 protected:
  void SetUp() override {
    match.Gather("R1", Room("Murder", "House"), kPlayers);
    ASSERT_TRUE(match.RunUntilAllIn(kPlayers, RoundState::StartRound, 40));
    match.RunFor(12);
    const auto murderers = WithRole(match, "Murderer");
    const auto detectives = WithRole(match, "Detective");
    bystanders = WithRole(match, "Bystander");
    // The tests index bystanders[0] and bystanders[1] and use one murderer and one detective
    // without asking again, so the split 1, 1 and 2 is settled here.
    ASSERT_EQ(murderers.size(), 1u);
    ASSERT_EQ(detectives.size(), 1u);
    ASSERT_EQ(bystanders.size(), 2u);
    murderer = murderers[0];
    detective = detectives[0];
  }

  // Puts the device's character `distance` in front of the other's body
  // (towards the middle of the house), looking at it.
  void StandFacing(const std::string& name, const std::string& target, float distance) {
    match.On(name, [&] {
      glm::vec3 body{0.0f};
      for (PlayerNetworkController* copy : match.controller(name)->Players()) {
        if (copy->OwnerActor() == match.actor(target)) body = copy->transform().position();
      }
      glm::vec3 towardsMiddle = glm::vec3(0.0f) - body;
      towardsMiddle.y = 0.0f;
      // A body standing at the middle has no direction towards it, and normalising a zero vector
      // gives no usable numbers, so +z stands in.
      towardsMiddle = glm::length(towardsMiddle) > 0.01f ? glm::normalize(towardsMiddle) : glm::vec3(0, 0, 1);
      const glm::vec3 at = body + towardsMiddle * distance;
      // The yaw looks back along the way out from the body. For a body at (-4, 0, 0) towardsMiddle
      // is (1, 0, 0); at distance 1.5 the character lands at x = -2.5, and atan2(-1, 0) gives -90
      // degrees, which faces -x and so the body.
      const float yaw = glm::degrees(std::atan2(-towardsMiddle.x, -towardsMiddle.z));
      match.character(name)->SetPosition(at, glm::vec3(0.0f, yaw, 0.0f));
    });
    // The callers read HUD buttons right after this, and those need some match time to follow the
    // new view.
    match.RunFor(0.3);
  }

  // Puts the device's character a unit from one of its evidence objects,
  // looking down at it, from the first side where nothing stands between;
  // true once the pick-up button shows.
  bool LookAtEvidence(const std::string& name, std::size_t index) {
    const glm::vec3 evidence = Rules(match, name).EvidenceObjects()[index]->transform().position();
    const glm::vec3 middle = glm::normalize(glm::vec3(-evidence.x, 0.0f, -evidence.z));
    // The side towards the middle is tried first, then the four axis directions. The search stops
    // at the first that shows the button and leaves the character there, so the caller can press
    // it straight away.
    for (const glm::vec3 side :
         {middle, glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)}) {
      match.On(name, [&] {
        PlayerNetworkController& player = *match.character(name);
        // The height stays the player's own; just x and z are taken from the evidence.
        const glm::vec3 at{evidence.x + side.x, player.transform().position().y, evidence.z + side.z};
        const float yaw = glm::degrees(std::atan2(-side.x, -side.z));
        player.SetPosition(at, glm::vec3(0.0f, yaw, 0.0f));
        // The look goes from 1.6 above the player's position to 0.15 above the evidence. The sides
        // are unit vectors, so the level distance is 1: with both at the same height the drop is
        // 1.45 and the pitch about 55 degrees.
        const float drop = (at.y + 1.6f) - (evidence.y + 0.15f);
        player.Movement()->SetLookAngles(yaw, glm::degrees(std::atan2(drop, 1.0f)));
      });
      match.RunFor(0.1);
      if (Shown(Rules(match, name).Hud()->PickUpButton())) return true;
    }
    return false;
  }

  MatchFixture match;
  std::string murderer;
  std::string detective;
  std::vector<std::string> bystanders;
};

TEST_F(MurderRound, ExactlyTheFifthEvidenceArmsAnUnarmedBystanderOnce) {
  const std::string unarmed = bystanders[0];
  std::vector<bool> magnumAfter;
  match.On(unarmed, [&] {
    for (int i = 1; i <= 7; ++i) {
      Rules(match, unarmed).PickUpEvidence();
      // Noted before the removal below, so the fifth entry still shows the gun that the fifth
      // pick-up gave.
      magnumAfter.push_back(HoldsMagnum(match, unarmed));
      if (i == 5) Weapons(match, unarmed).RemoveAllWeapons();  // a sixth or seventh must not re-arm
    }
  });
  // Entry 4 belongs to the fifth pick-up. Entries 5 and 6 come after the weapons were taken away,
  // so a true there would mean a second gun.
  EXPECT_EQ(magnumAfter, (std::vector<bool>{false, false, false, false, true, false, false}));
  EXPECT_FALSE(Rules(match, unarmed).CanPickUpWeapon());

  const std::string armed = bystanders[1];
  match.On(armed, [&] {
    // A Kabar is enough to count as armed: the five pick-ups that follow must add no Magnum and
    // leave the Kabar as the one weapon.
    Weapons(match, armed).AddWeapon(WeaponData::Name::Kabar);
    for (int i = 0; i < 5; ++i) Rules(match, armed).PickUpEvidence();
  });
  EXPECT_FALSE(HoldsMagnum(match, armed));
  EXPECT_EQ(Weapons(match, armed).Weapons().size(), 1u);

  match.RunFor(1);
  // Asked on the murderer's device, so the count of seven must have travelled from the bystander
  // to another peer.
  EXPECT_EQ(match.PlayerInt(murderer, unarmed, "Evidence"), 7);
  auto* counter = engine::FindWidget<engine::Text>(match.device(unarmed).world(), "evidenceCountText");
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->text(), "7");
}

TEST_F(MurderRound, EvidenceMovesToPointsNoOtherEvidenceUsesOrUsedOnEveryDevice) {
  const int kept = static_cast<int>(Rules(match, murderer).EvidenceObjects().size());
  ASSERT_GT(kept, 0);
  for (int i = 0; i < 12; ++i) {
    // The turn goes round the four players, so in twelve rounds each picks up three times, while
    // index wraps at the number of evidence objects.
    const std::string& who = kPlayers[static_cast<std::size_t>(i) % kPlayers.size()];
    const auto index = static_cast<std::size_t>(i % kept);
    const int before = Rules(match, who).EvidenceObjects()[index]->currentPoseID;
    ASSERT_TRUE(LookAtEvidence(who, index)) << who << " cannot see evidence " << index;
    engine::Button* pickUp = Rules(match, who).Hud()->PickUpButton();
    // Pressed the way a player would, which is why the look has to come first: LookAtEvidence
    // returns true once this button shows.
    match.On(who, [&] { ASSERT_TRUE(pickUp->Press()); });
    match.RunFor(0.3);
    for (const std::string& name : kPlayers) {
      EXPECT_NE(Rules(match, name).EvidenceObjects()[index]->currentPoseID, before) << name;
    }
  }
  match.RunFor(1);
  std::vector<int> reference;
  for (const std::string& name : kPlayers) {
    const auto& evidence = Rules(match, name).EvidenceObjects();
    ASSERT_EQ(static_cast<int>(evidence.size()), kept) << name;
    // The set swallows duplicates, so a size equal to the number of objects means that no two
    // share a point. The vector keeps the order, for comparing one device with the next.
    std::set<int> current;
    std::vector<int> poses;
    for (const auto& object : evidence) {
      ASSERT_TRUE(object) << name;
      EXPECT_TRUE(object->gameObject().activeSelf());
      current.insert(object->currentPoseID);
      poses.push_back(object->currentPoseID);
    }
    EXPECT_EQ(current.size(), evidence.size()) << name << ": two evidence objects share a point";
    for (const auto& object : evidence) {
      for (const auto& other : evidence) {
        // Addresses are compared, not values, so an object is left out just when it meets itself.
        // The others may not have come from the point it now stands on.
        if (&object != &other) {
          EXPECT_NE(object->currentPoseID, other->lastPoseId) << name;
        }
      }
    }
    match.On(name, [&] {
      // Read inside On, so that the points are those of the device whose evidence is being
      // checked.
      const auto& points = MapSettings::instance()->evidenceSpawnPoints;
      for (const auto& object : evidence) {
        EXPECT_EQ(object->transform().position(), points[static_cast<std::size_t>(object->currentPoseID)].position);
      }
    });
    // The first device sets the reference, and the later ones must hold the same points in the
    // same order.
    if (reference.empty()) reference = poses;
    EXPECT_EQ(poses, reference) << name << " places evidence elsewhere";
  }
}

TEST(MurderContent, EveryMurderMapHoldsMoreThanTwiceTheEvidenceKeptInTheWorld) {
  const auto& content = ShippedContent();
  const auto assets = content.Find<ModeAssets>();
  ASSERT_TRUE(assets && assets->murder);
  const GameSettingsData* murder = content.Get<MatchContent>().Mode(GameType::Murder);
  ASSERT_NE(murder, nullptr);
  const auto maps = content.Find<engine::MapCatalogue>();
  ASSERT_TRUE(maps);
  ASSERT_FALSE(murder->mapNames.empty());
  for (const std::string& name : murder->mapNames) {
    const auto map = maps->Find(name);
    ASSERT_TRUE(map) << name;
    // An evidence object bars its current and its last point, so n objects can bar 2n. With three
    // kept, six points may be barred, and a seventh is the least that leaves one free to move to.
    EXPECT_GT(map->spawns.evidenceSpawnPoints.size(),
              2u * static_cast<std::size_t>(assets->murder->evidenceToSpawnCount))
        << name;
  }
}

TEST_F(MurderRound, KillLinesNameTheVictimsSideAndPunishTheInnocentsKiller) {
  // Counts the kill lines in the status events the viewer got, whoever they name.
  const auto kills = [&](const std::string& viewer) {
    int lines = 0;
    for (const auto& event : match.Events(viewer, "status")) {
      if (event.fields.value("text", "").find(" killed ") != std::string::npos) ++lines;
    }
    return lines;
  };

  KillBy(match, bystanders[0], murderer);
  match.RunFor(1);
  EXPECT_EQ(kills(detective), 0) << "the murderer's kill must stay anonymous";

  // Without this the empty weapon list further down would prove nothing, as the detective might
  // have had no gun to lose.
  ASSERT_TRUE(HoldsMagnum(match, detective));
  // Taken before the kill, so that the fade searches below start from the punishment.
  const double punished = match.Now();
  KillBy(match, bystanders[1], detective);
  match.RunFor(0.5);
  EXPECT_TRUE(Weapons(match, detective).Weapons().empty());
  EXPECT_FALSE(Rules(match, detective).CanPickUpWeapon());
  EXPECT_TRUE(match.FirstEvent(detective, "fade", "active", true, punished));
  for (const std::string& name : kPlayers) {
    // One gun in all after two kills: the detective's. The two dead bystanders have dropped none.
    EXPECT_EQ(Rules(match, name).DroppedWeapons().size(), 1u) << name;
  }
  // This ends 9.5 seconds after the kill, so the screen is still dark and the pick-up still
  // barred. The further second below makes it 10.5, past the end of the blackout.
  match.RunFor(9);
  EXPECT_FALSE(match.FirstEvent(detective, "fade", "active", false, punished)) << "the blackout lasts ten seconds";
  EXPECT_FALSE(Rules(match, detective).CanPickUpWeapon());
  match.RunFor(1);
  EXPECT_TRUE(match.FirstEvent(detective, "fade", "active", false, punished));
  EXPECT_TRUE(Rules(match, detective).CanPickUpWeapon());
  match.On(detective, [&] { Rules(match, detective).PickUpWeapon(0); });
  match.RunFor(0.5);
  EXPECT_TRUE(HoldsMagnum(match, detective)) << "the punished detective picks the gun up again";
  for (const std::string& name : kPlayers) {
    // A gun that was picked up stays in the list and is merely switched off, so index 0 remains
    // valid on all devices.
    EXPECT_FALSE(Rules(match, name).DroppedWeapons()[0]->activeSelf()) << name;
  }

  const MurderHUD* hud = Rules(match, detective).Hud();
  // The expected killer is the fake name and its background colour from the detective's own HUD,
  // not the player's display name.
  const std::string killer = hud->FakeName()->text();
  const std::string killerHex = ColorTypeConverter::ToRGBHex(hud->FakeNameBackground()->color());
  ASSERT_FALSE(killer.empty());
  const GameSettings& settings = Rules(match, detective).Settings();
  // Rebuilds the whole rich text, because Saw is given the full line. The victim appears as its
  // side, in the colour of that side's team: Innocent with team 1, Murderer with team 2.
  const auto line = [&](const std::string& victim, int team) {
    return "<size=45><b><color=" + killerHex + ">" + killer + "</color></b></size> killed <size=45><b><color=" +
           ColorTypeConverter::ToRGBHex(settings.TeamAt(team)->teamColor) + ">" + victim + "</color></b></size>";
  };
  EXPECT_TRUE(match.Saw(murderer, "status", {{"text", line("Innocent", 1)}})) << match.Dump(murderer);

  // This needs the gun picked up again above, since KillBy fires the weapon in hand.
  KillBy(match, murderer, detective);
  match.RunFor(1);
  // The reader is the bystander killed first, so the dead get the kill lines as well.
  EXPECT_TRUE(match.Saw(bystanders[0], "status", {{"text", line("Murderer", 2)}})) << match.Dump(bystanders[0]);
}

TEST_F(MurderRound, AKillBeforeTheHudShowsTheFakeNameStillNamesTheKiller) {
  // Just created, a player holds its gun before its fake name is up on the HUD.
  std::string subName;
  match.On(detective, [&] {
    // Emptying the text recreates the moment before the name is up. The kill line then has to take
    // the name from the character's subName.
    Rules(match, detective).Hud()->FakeName()->SetText("");
    subName = match.character(detective)->gameObject().GetComponent<CharacterCustomData>()->subName;
  });
  ASSERT_FALSE(subName.empty());
  KillBy(match, bystanders[0], detective);
  match.RunFor(1);
  bool named = false;
  for (const auto& line : match.Events(murderer, "status")) {
    // The bracket and the closing tag pin the match to the whole coloured name, so a longer name
    // that contains subName at one end does not count.
    named = named || line.fields.value("text", "").find(">" + subName + "</color>") != std::string::npos;
  }
  EXPECT_TRUE(named) << match.Dump(murderer);
}

TEST_F(MurderRound, ADroppedGunLiesAheadAndAboveAndTheFirstInactiveOneIsReused) {
  glm::vec3 expected{0.0f};
  match.On(detective, [&] {
    const engine::Transform& body = match.character(detective)->transform();
    // Worked out before the kill, while the detective still stands. A body at (2, 0, 3) facing (0,
    // 0, 1) should drop its gun at (2, 0.5, 3.5).
    expected = body.position() + glm::vec3(0.0f, 0.5f, 0.0f) + 0.5f * body.forward();
  });
  KillBy(match, detective, murderer);
  match.RunFor(0.5);
  bool sawDrop = false;
  for (const auto& event : match.Events(bystanders[0], "rpc")) {
    if (event.fields.value("method", "") != "PhotonDropWeapon") continue;
    const auto& position = event.fields["args"][0];
    EXPECT_NEAR(position[0].get<float>(), expected.x, 1e-3);
    EXPECT_NEAR(position[1].get<float>(), expected.y, 1e-3);
    EXPECT_NEAR(position[2].get<float>(), expected.z, 1e-3);
    // Without this flag the loop would pass when no drop was logged at all.
    sawDrop = true;
  }
  ASSERT_TRUE(sawDrop) << match.Dump(bystanders[0]);

  const std::string viewer = bystanders[0];
  match.On(viewer, [&] {
    MurderMode& rules = Rules(match, viewer);
    // From here the rules are called directly on one device, beginning with the one gun left by
    // the kill.
    ASSERT_EQ(rules.DroppedWeapons().size(), 1u);
    // Guns are named after their index in the list, the same number that PhotonDisableDropedWeapon
    // takes.
    EXPECT_EQ(rules.DroppedWeapons()[0]->name(), "0");
    const glm::vec3 second{1.0f, 1.0f, 1.0f};
    rules.PhotonDropWeapon(second, glm::quat(1, 0, 0, 0), glm::vec3(0, 0, 1));
    ASSERT_EQ(rules.DroppedWeapons().size(), 2u);
    EXPECT_EQ(rules.DroppedWeapons()[1]->name(), "1");
    EXPECT_EQ(rules.DroppedWeapons()[1]->transform().position(), second);
    rules.PhotonDisableDropedWeapon(0);
    const glm::vec3 third{2.0f, 1.0f, 2.0f};
    rules.PhotonDropWeapon(third, glm::quat(1, 0, 0, 0), glm::vec3(0, 0, 1));
    ASSERT_EQ(rules.DroppedWeapons().size(), 2u) << "the inactive gun 0 is reused";
    EXPECT_TRUE(rules.DroppedWeapons()[0]->activeSelf());
    EXPECT_EQ(rules.DroppedWeapons()[0]->transform().position(), third);
    // However many drops a peer sends, the guns stay few: the oldest ones move.
    for (int i = 0; i < 100; ++i) rules.PhotonDropWeapon(glm::vec3(3, 1, 3), glm::quat(1, 0, 0, 0), {});
    // Both guns are active when the loop begins, so 18 of the 100 drops fill the list from 2 to 20
    // and the other 82 move guns that are already there.
    EXPECT_EQ(rules.DroppedWeapons().size(), 20u);
  });
}

TEST_F(MurderRound, AGunResetFromAnyoneButTheMasterIsRefused) {
  // A is asked, and B is taken as master if A is not; the remaining one of the two plays the
  // ordinary peer.
  const std::string master = match.client("A").IsMasterClient() ? "A" : "B";
  const std::string other = master == "A" ? "B" : "A";
  // The drop is called locally on both devices, not sent, so each has exactly one gun of its own
  // for the resets to act on.
  match.On(other, [&] { Rules(match, other).PhotonDropWeapon(glm::vec3(0, 1, 0), glm::quat(1, 0, 0, 0), {}); });
  match.On(master, [&] { Rules(match, master).PhotonDropWeapon(glm::vec3(0, 1, 0), glm::quat(1, 0, 0, 0), {}); });
  // The target All includes the master, so its device gets the request and has to turn it down by
  // looking at who sent it.
  match.On(other, [&] { match.controller(other)->View().Rpc("PhotonResetAllWeapons", realtime::RpcTarget::All); });
  match.RunFor(0.5);
  EXPECT_TRUE(Rules(match, master).DroppedWeapons()[0]->activeSelf());
  match.On(master, [&] { match.controller(master)->View().Rpc("PhotonResetAllWeapons", realtime::RpcTarget::All); });
  match.RunFor(0.5);
  EXPECT_FALSE(Rules(match, master).DroppedWeapons()[0]->activeSelf());
  EXPECT_FALSE(Rules(match, other).DroppedWeapons()[0]->activeSelf());
}

TEST_F(MurderRound, TheMurdererTakesOverADeadBodysIdentityEverywhereWithoutHealingAnyone) {
  engine::Button* dressingUp = Rules(match, murderer).Hud()->DressingUpButton();
  const std::string victim = bystanders[0];
  const std::string living = bystanders[1];

  // The others stand well away from the body and from each other, so that
  // each look meets one of them.
  const glm::vec3 body = match.character(victim)->transform().position();
  std::vector<glm::vec3> taken{body};
  for (const std::string& other : {living, detective}) {
    match.On(other, [&] {
      for (const SpawnPoint& point : MapSettings::instance()->randomSpawnPoints) {
        bool clear = true;
        // A spawn point counts as clear when it lies more than 5 units from the body and from the
        // places already given out. The living bystander is placed first, so the detective keeps
        // clear of both.
        for (const glm::vec3& used : taken) clear = clear && glm::distance(point.position, used) > 5.0f;
        if (!clear) continue;
        match.character(other)->SetPosition(point.position, glm::vec3(0.0f));
        taken.push_back(point.position);
        break;
      }
    });
  }
  match.RunFor(0.5);

  // A dead body but no evidence: no disguise on offer.
  KillBy(match, victim, murderer);
  match.RunFor(0.5);
  StandFacing(murderer, victim, 1.5f);
  EXPECT_FALSE(Shown(dressingUp));

  // Evidence, but looking at a living player: none either.
  match.On(murderer, [&] { Rules(match, murderer).PickUpEvidence(); });
  StandFacing(murderer, living, 1.5f);
  EXPECT_FALSE(Shown(dressingUp));

  // Evidence and the body: offered, and the press disguises.
  StandFacing(murderer, victim, 1.5f);
  ASSERT_TRUE(Shown(dressingUp)) << "the murderer looks at the dead body with evidence";

  // At full health a heal that came with the disguise would not show. At 40 it would, on any of
  // the copies checked below.
  match.On(murderer, [&] { match.character(murderer)->Health()->UpdateHP(40); });
  match.RunFor(0.5);
  // Read on the victim's own device and before the press, as the values the murderer has to end up
  // with.
  const int victimColor = match.PlayerInt(victim, victim, "ColorId");
  const int victimName = match.PlayerInt(victim, victim, "SubName");
  match.On(murderer, [&] { ASSERT_TRUE(dressingUp->Press()); });
  match.RunFor(1);

  for (const std::string& viewer : kPlayers) {
    for (PlayerNetworkController* copy : match.controller(viewer)->Players()) {
      if (copy->OwnerActor() != match.actor(murderer)) continue;
      const auto* data = copy->gameObject().GetComponent<CharacterCustomData>();
      EXPECT_EQ(data->playerColorId, victimColor) << viewer;
      EXPECT_EQ(data->subNameId, victimName) << viewer;
      // The viewer's own rules turn the colour id into a colour, so this shows that the id was
      // also applied on that device.
      EXPECT_EQ(data->playerColor, Rules(match, viewer).GetFakeColor(victimColor)) << viewer;
      EXPECT_EQ(copy->Health()->HP(), 40) << viewer << " healed the murderer";
    }
  }
  match.On(murderer, [&] {
    EXPECT_EQ(Rules(match, murderer).Hud()->FakeName()->text(), Rules(match, murderer).GetSubName(victimName));
  });
  // Besides the characters, the player value SubName must have changed too, as another player
  // reads it.
  EXPECT_EQ(match.PlayerInt(detective, murderer, "SubName"), victimName);
}

}  // namespace
}  // namespace tavro::game::testing
