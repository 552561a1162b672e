/*
 * Checks objects placed in a map and the damage they cause: breakable walls, doors and lifts
 * driven by shared events, traps, transform volumes, catchers and disguised props. A test starts a
 * round with PlayRound, acts on one device by firing a bullet, moving a character or calling a
 * component, then runs time and looks at the objects, hit points and event logs of both devices.
 * Devices hold separate copies of a scene and its characters, so helpers such as EventObject and
 * CopyOf take the device whose copy is meant. A change made on one reaches the other only after
 * time has run.
 */
#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include <stdexcept>
#include <string>

#include "game/combat/bullet.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/network_view.h"
#include "game/match/photon_event_object.h"
#include "game/match/photon_event_system.h"
#include "game/match/player_network_controller.h"
#include "game/match/prop.h"
#include "game/match/trigger_handler.h"
#include "match_fixture.h"
#include "platform/engine/content/map_scene.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/transform.h"
#include "platform/movement/my_character.h"

namespace tavro::game::testing {
namespace {

sim::HarnessOptions QuickDeathMatch() {
  return MatchOptions([](MatchContent& content) {
    // Shortens the phase in all modes, not only in DeathMatch, so tests of HungerGames and
    // ArmsRace use these options too.
    for (auto& mode : content.modes) mode.timeBeforeRound = 1;
  });
}

// Two players in a running round of `mode` on `map`.
void PlayRound(MatchFixture& match, const std::string& mode, const std::string& map) {
  match.Gather("R1", Room(mode, map), {"A", "B"});
  // Waits until both devices are in play, not just the master, because the tests go on to act on
  // either one.
  ASSERT_TRUE(match.RunUntilAllIn({"A", "B"}, RoundState::StartRound, 30));
  match.RunFor(1);
}

// Looks the object up by its path below the map's event holder and throws if the object or its
// component is absent. The result is the copy of the given device: a change to A's is not a change
// to B's.
PhotonEventObject& EventObject(MatchFixture& match, const std::string& device, const std::string& name) {
  engine::GameObject* holder = match.device(device).Find(std::string(engine::kMapEventObjectsObject) + "/" + name);
  if (holder == nullptr || holder->GetComponent<PhotonEventObject>() == nullptr) {
    throw std::runtime_error(device + " has no event object " + name);
  }
  return *holder->GetComponent<PhotonEventObject>();
}

void FireBullet(MatchFixture& match, const std::string& device, const glm::vec3& from, const glm::vec3& to) {
  match.On(device, [&] {
    engine::GameObject& object = match.device(device).CreateObject("Bullet");
    object.transform().SetPosition(from);
    // The two points must differ, since a vector of length zero cannot be normalized.
    object.transform().SetForward(glm::normalize(to - from));
    object.AddComponent<Bullet>();
  });
  match.RunFor(0.2);
}

// `of`'s character as `device` has it.
PlayerNetworkController& CopyOf(MatchFixture& match, const std::string& device, const std::string& of) {
  // Matches by owning actor because a device has its own object for each player, including those
  // controlled elsewhere.
  for (PlayerNetworkController* player : match.controller(device)->Players()) {
    if (player->OwnerActor() == match.actor(of)) return *player;
  }
  throw std::runtime_error(device + " has no character of " + of);
}

void PutCharacterAt(MatchFixture& match, const std::string& device, const glm::vec3& position) {
  // Moves the character on its owner's device. The quaternion, with w given first, is the
  // identity, so the character ends up without rotation. The run that follows gives volumes at
  // that place time to notice it.
  match.On(device, [&] { match.character(device)->Movement()->SetPosition(position, glm::quat(1, 0, 0, 0)); });
  match.RunFor(0.5);
}

TEST(SceneEvents, AFiftyHitPointWallBreaksOnTheThirdBulletOnceForEveryPeer) {
  MatchFixture match(QuickDeathMatch());
  PlayRound(match, "DeathMatch", "Forest");
  const glm::vec3 front{-6.0f, 1.5f, -9.0f};
  const glm::vec3 wall{-6.0f, 1.5f, -6.0f};

  FireBullet(match, "A", front, wall);
  FireBullet(match, "A", front, wall);
  // Two bullets take 48 of the 50 hit points, 24 each, and leave 2. The third exceeds what is left
  // and breaks the wall.
  EXPECT_FLOAT_EQ(EventObject(match, "A", "wallWest").currentHeals, 2.0f);
  EXPECT_TRUE(EventObject(match, "A", "wallWest").canDamage);
  // The hits so far have been counted without any scene event at B; only the break is announced.
  EXPECT_EQ(match.CountEvents("B", "scene_event", "object", "wallWest"), 0);

  FireBullet(match, "A", front, wall);
  match.RunFor(0.5);
  for (const std::string device : {"A", "B"}) {
    const PhotonEventObject& seen = EventObject(match, device, "wallWest");
    EXPECT_FALSE(seen.canDamage) << device;
    EXPECT_TRUE(seen.isDone) << device;
    EXPECT_FALSE(seen.actionObject->activeSelf()) << device;
    EXPECT_TRUE(match.Saw(device, "scene_event", {{"index", 0}, {"type", "SetActive"}, {"object", "wallWest"}}));
  }
  // The wall is gone: these pass through, and B's copy, broken by the event, takes nothing.
  FireBullet(match, "A", front, wall);
  match.On("B", [&] { EventObject(match, "B", "wallWest").ApplyDamage(100); });
  match.RunFor(0.5);
  for (const std::string device : {"A", "B"}) {
    // Still one after the extra bullet and the 100 damage applied at B, so a broken wall does not
    // send its event again.
    EXPECT_EQ(match.CountEvents(device, "scene_event", "object", "wallWest"), 1) << match.Dump(device);
  }
}

TEST(SceneEvents, AnObjectReturnsAfterItsDelayAndResetPutsEveryTypeBack) {
  MatchFixture match(QuickDeathMatch());
  PlayRound(match, "DeathMatch", "Forest");
  // All three are B's copies, while the shot and the events start at A. The checks thus also prove
  // that the events travelled.
  PhotonEventObject& door = EventObject(match, "B", "cabinDoor");
  PhotonEventObject& lift = EventObject(match, "B", "lift");
  PhotonEventObject& wall = EventObject(match, "B", "wallEast");
  const glm::vec3 doorClosed = door.actionObject->transform().position();
  const glm::vec3 liftDown = lift.actionObject->transform().position();

  // Shooting the lock opens the door on every peer; it closes 8 s later.
  FireBullet(match, "A", {0.9f, 1.0f, -5.0f}, {0.9f, 1.0f, -2.55f});
  match.RunFor(2);
  EXPECT_TRUE(door.isDone);
  EXPECT_TRUE(door.needToReturn);
  EXPECT_NEAR(door.actionObject->transform().eulerAngles().y, 90.0f, 0.5f);
  // Ten seconds after the shot in total: the 8 s delay plus time for the door to swing back.
  match.RunFor(8);
  EXPECT_FALSE(door.needToReturn);
  EXPECT_TRUE(door.returned());
  EXPECT_LT(glm::distance(door.actionObject->transform().position(), doorClosed), 0.01f);

  match.On("A", [] {
    PhotonEventSystem::instance()->StartEvent(1);  // the east wall goes
    PhotonEventSystem::instance()->StartEvent(2);  // the door opens again
    PhotonEventSystem::instance()->StartEvent(3);  // the lift rises
  });
  // Long enough for the lift to reach its height, yet shorter than the door's 8 s delay, so the
  // door is still open when the reset comes.
  match.RunFor(4);
  EXPECT_FALSE(wall.actionObject->activeSelf());
  EXPECT_NEAR(lift.actionObject->transform().position().y, 2.5f, 0.01f);
  // If the door had closed by itself, the checks after the reset would pass without the reset
  // doing anything.
  ASSERT_TRUE(door.needToReturn) << "the reset must find the door open";
  EXPECT_GT(glm::distance(door.actionObject->transform().position(), doorClosed), 0.5f);

  // Called at B alone, whose copies are the ones checked afterwards.
  match.On("B", [] { PhotonEventSystem::instance()->ResetAllEventObjects(); });
  match.RunFor(4);
  for (const PhotonEventObject* object : {&door, &lift, &wall}) {
    EXPECT_FALSE(object->isDone) << object->gameObject().name();
    EXPECT_FALSE(object->needToReturn) << object->gameObject().name();
  }
  EXPECT_TRUE(wall.actionObject->activeSelf());
  EXPECT_FALSE(wall.canDamage) << "a reset does not give a broken object its hit points back";
  EXPECT_LT(glm::distance(lift.actionObject->transform().position(), liftDown), 0.01f);
  EXPECT_LT(glm::distance(door.actionObject->transform().position(), doorClosed), 0.01f);
}

TEST(SceneEvents, ADamageTrapHurtsOnlyThePlayerWhoEnteredIt) {
  MatchFixture match(QuickDeathMatch());
  PlayRound(match, "HungerGames", "Forest");
  // Read before the character moves, as the trap may act during the run inside PutCharacterAt.
  const int full = match.character("A")->Health()->HP();
  PutCharacterAt(match, "A", {-12.0f, 1.0f, 6.0f});
  match.RunFor(1);
  EXPECT_EQ(match.character("A")->Health()->HP(), full - 10);
  EXPECT_EQ(match.character("B")->Health()->HP(), full);
  EXPECT_TRUE(match.Saw("B", "damage", {{"victim", match.actor("A")}, {"amount", 10}, {"weapon", "trap"}}));
  // Read from B's own log: B is told of A's damage but must have none of its own.
  EXPECT_EQ(match.CountEvents("B", "damage", "victim", match.actor("B")), 0);
}

TEST(SceneEvents, ATransformVolumeSendsThePlayerBackToItsSpawnPlace) {
  MatchFixture match(QuickDeathMatch());
  PlayRound(match, "DeathMatch", "House");
  const glm::vec3 spawned = match.character("A")->transform().position();
  PutCharacterAt(match, "A", {14.0f, 1.0f, -11.0f});
  match.RunFor(1);
  // The tolerance of 0.3 allows for the character settling on the ground after it is put back.
  EXPECT_LT(glm::distance(match.character("A")->transform().position(), spawned), 0.3f);
}

TEST(SceneEvents, ACatcherHurtsTheHiderInItsNameAndSparesTheSeekers) {
  MatchFixture match(MatchOptions([](MatchContent& content) {
    for (auto& mode : content.modes) mode.timeBeforeRound = 1;
  }));
  PlayRound(match, "HideAndSeek", "Forest");
  // With two players there is one of each, so if A is not the hider, B is. The assertion below
  // confirms that the other one is the seeker.
  const std::string hider = match.PlayerInt("A", "A", "TeamId") == 1 ? "A" : "B";
  const std::string seeker = hider == "A" ? "B" : "A";
  ASSERT_EQ(match.PlayerInt("A", seeker, "TeamId"), 2);

  const int hiderFull = match.character(hider)->Health()->HP();
  const int seekerFull = match.character(seeker)->Health()->HP();
  // Every device carries a catcher under the seeker's character, and the
  // hider touches it there. The seeker touches a catcher of the scene, which
  // would hurt it in its own name were it not a seeker.
  const auto addCatcher = [&](const std::string& device, engine::GameObject* parent) -> TriggerHandler& {
    auto& handler = match.device(device).CreateObject("catcher", parent).AddComponent<TriggerHandler>();
    handler.triggerState = TriggerHandler::State::Catcher;
    // For a catcher the id is the damage it deals, which is why the hider is expected to lose
    // exactly 15.
    handler.id = 15;
    return handler;
  };
  for (const std::string& device : {hider, seeker}) {
    match.On(device, [&] {
      TriggerHandler& onSeeker = addCatcher(device, &CopyOf(match, device, seeker).gameObject());
      // The hider touches the catcher under the seeker, so the damage names the seeker. The seeker
      // gets a catcher without a parent, as touching the one it carries would not test the same
      // case.
      TriggerHandler& touched = device == hider ? onSeeker : addCatcher(device, nullptr);
      auto* capsule = match.character(device)->gameObject().GetComponent<engine::CapsuleCollider>();
      ASSERT_NE(capsule, nullptr);
      // Calls the handler directly with the device's own character, so the test does not depend on
      // the two colliders really meeting.
      touched.OnTriggerEnter(*capsule);
    });
  }
  match.RunFor(1);
  for (const std::string& device : {hider, seeker}) {
    EXPECT_FALSE(match.Saw(device, "rpc", {{"method", "DoDamage"}, {"from", match.actor(seeker)}}))
        << device << ": the seeker is spared before it sends anything";
  }
  EXPECT_EQ(match.character(seeker)->Health()->HP(), seekerFull);
  EXPECT_EQ(match.character(hider)->Health()->HP(), hiderFull - 15);
  EXPECT_TRUE(
      match.Saw(seeker, "damage", {{"victim", match.actor(hider)}, {"by", match.actor(seeker)}, {"weapon", "caught"}}))
      << match.Dump(seeker);
}

TEST(SceneEvents, DamageToADisguisedPropReachesItsCharacterAndAPlainPropTakesNone) {
  MatchFixture match(QuickDeathMatch());
  PlayRound(match, "ArmsRace", "Arena");  // players hold a gun from the start
  const int full = match.character("B")->Health()->HP();
  Prop* disguise = nullptr;
  Prop* scenery = nullptr;
  match.On("A", [&] {
    PlayerNetworkController* bOnA = nullptr;
    for (auto* player : match.controller("A")->Players()) {
      // With two players, the one that is not A's own character is B's copy on A.
      if (player != match.character("A")) bOnA = player;
    }
    ASSERT_NE(bOnA, nullptr);
    engine::Device& device = match.device("A");
    // Stored in variables outside the lambda because the prop's position is read after the run.
    disguise = &device.CreateObject("barrel", &bOnA->gameObject()).AddComponent<Prop>();
    disguise->offset = 0.4f;
    disguise->SetPlayer(true);
    // Scenery under the character: only a disguise passes damage on.
    scenery = &device.CreateObject("crate", &bOnA->gameObject()).AddComponent<Prop>();
    scenery->SetPlayer(false);
    // Both props get the same 30. If the scenery passed its share on, B would lose 60 or log two
    // damage events, and the checks below would fail.
    scenery->ApplyDamage(30);
    disguise->ApplyDamage(30);
  });
  match.RunFor(1);
  EXPECT_FLOAT_EQ(disguise->transform().localPosition().y, 0.4f);
  EXPECT_EQ(match.character("B")->Health()->HP(), full - 30);
  EXPECT_EQ(match.CountEvents("B", "damage", "victim", match.actor("B")), 1);
}

// Forest's trap deals 10 to whoever enters it. A modified client sends
// DoDamage itself; players hold no gun, so only scene damage sources answer.
TEST(SceneEvents, ForgedSceneDamageLandsOnlyAsASelfHitWithinWhatItsCatcherDeals) {
  struct Case {
    const char* name;
    const char* victim;   // A sends the call through this character's view
    const char* damager;  // the player the call names
    int amount;
    const char* weapon;
    const char* catcherUnder;  // "" none, "scene", or the player carrying it
    int catcherDamage;
    bool lands;
  };
  // A self-hit is a call on A's own character, since A is the sender in all rows. When it names B,
  // B must carry a catcher that deals at least the amount: 15 against 15 lands, 10 against 5 is
  // refused, and a catcher lying in the scene does not count. Calls on B's character are refused
  // whoever they name.
  const Case cases[] = {
      {"a trap on oneself", "A", "A", 10, "trap", "", 0, true},
      {"a trap's damage on another player", "B", "A", 10, "trap", "", 0, false},
      {"a scene catcher's damage on another player", "B", "A", 15, "caught", "scene", 15, false},
      {"a foreign damager on another player", "B", "B", 10, "trap", "", 0, false},
      {"a self-hit naming a player without a catcher", "A", "B", 10, "trap", "scene", 15, false},
      {"a self-hit above the named player's catcher", "A", "B", 10, "trap", "B", 5, false},
      {"a self-hit within the named player's catcher", "A", "B", 15, "caught", "B", 15, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new match for each row, so hit points lost, catchers added and events logged in one do not
    // affect the next.
    MatchFixture match(QuickDeathMatch());
    PlayRound(match, "HungerGames", "Forest");
    const std::string victim = c.victim;
    const int full = match.character(victim)->Health()->HP();
    if (std::string(c.catcherUnder) != "") {
      // Both devices get the same catcher, because the call goes to all and the result is checked
      // on each.
      for (const std::string device : {"A", "B"}) {
        match.On(device, [&] {
          engine::GameObject* parent = nullptr;
          // CopyOf finds the carrier's character on this device, so the catcher hangs under the
          // right player in both scenes. For "scene" the parent stays null.
          if (std::string(c.catcherUnder) != "scene") parent = &CopyOf(match, device, c.catcherUnder).gameObject();
          auto& handler = match.device(device).CreateObject("catcher", parent).AddComponent<TriggerHandler>();
          handler.triggerState = TriggerHandler::State::Catcher;
          handler.id = c.catcherDamage;
        });
      }
    }
    // Sent straight through the view of the victim's copy on A, without a trap or catcher being
    // touched, so only the receivers' own checks decide whether it counts.
    match.On("A", [&] {
      CopyOf(match, "A", victim)
          .PhotonView()
          ->Rpc("DoDamage", realtime::RpcTarget::All,
                {c.amount, protocol::PlayerRef{match.actor(c.damager)}, std::string(c.weapon)});
    });
    match.RunFor(0.5);
    for (const std::string device : {"A", "B"}) {
      // For the last row this means full - 15 and one damage event on both devices. A refused call
      // must leave the hit points unchanged and log nothing.
      EXPECT_EQ(CopyOf(match, device, victim).Health()->HP(), c.lands ? full - c.amount : full) << device;
      EXPECT_EQ(match.CountEvents(device, "damage", "victim", match.actor(victim)), c.lands ? 1 : 0) << device;
    }
  }
}

}  // namespace
}  // namespace tavro::game::testing
