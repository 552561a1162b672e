/*
 * Drives the spectator mode through two setups. Three tests gather simulated devices into a Murder
 * match and let the clock run until the round state or the camera has settled; after that they
 * switch C or A to watching and compare the controller's target, the camera rig and the widgets
 * with each other. The last test needs no match: it places a spectator camera and a wall on a bare
 * device and checks the geometry alone. Actions on a match go through On, which names the device
 * they belong to.
 */
#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "game/match/camera_controller.h"
#include "game/match/game_controller.h"
#include "game/match/map_settings.h"
#include "game/match/player_network_controller.h"
#include "game/match/spectator.h"
#include "game/match/spectator_ui.h"
#include "match_fixture.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game::testing {
namespace {

// Gives an empty name when nothing is watched, so a comparison fails with a readable value instead
// of dereferencing null.
std::string TargetName(MatchFixture& match, const std::string& name) {
  const engine::Transform* target = match.controller(name)->Spectator()->Target();
  return target != nullptr ? target->gameObject().name() : "";
}

TEST(Spectating, NextAndPreviousWrapAroundTheCandidates) {
  MatchFixture match;
  match.Gather("R1", Room("Murder", "House"), {"A", "B", "C"});  // spectators may switch
  ASSERT_TRUE(match.RunUntil([&] { return match.State("C") == RoundState::BeforeRound; }, 20));
  match.RunFor(1.5);
  GameController& controller = *match.controller("C");
  // The pick is random, so nothing below may assume a first target; the expected positions are
  // worked out from where it landed.
  match.On("C", [&] { controller.SpectateRandomPlayer(); });
  const auto candidates = controller.PlayersToSpectate();
  ASSERT_EQ(candidates.size(), 3u);  // the own body is one of them
  std::vector<std::string> names;
  for (const auto* candidate : candidates) names.push_back(candidate->gameObject().name());

  // Walk forward four times and back four times from wherever the random pick started.
  const auto at = [&] { return std::find(names.begin(), names.end(), TargetName(match, "C")) - names.begin(); };
  // If the target were not among the candidates, find would return end and this would be 3, a
  // position the modulo below never yields.
  const auto start = at();
  // Four steps over three candidates cross the end of the list whatever the start. From 2 the walk
  // gives 0, 1, 2, 0.
  for (int step = 1; step <= 4; ++step) {
    match.On("C", [&] { engine::FindWidget<engine::Button>(match.device("C").world(), "spectateNext")->Press(); });
    EXPECT_EQ(at(), (start + step) % 3);
  }
  for (int step = 1; step <= 4; ++step) {
    match.On("C", [&] { controller.SpectatePrevious(); });
    // Counts back from where the forward walk ended, start + 4. With start 2 the expected places
    // are 2, 1, 0, 2. The sum is never negative, as its lowest value is 0 + 4 - 4.
    EXPECT_EQ(at(), ((start + 4 - step) % 3 + 3) % 3);
  }
  EXPECT_EQ(engine::FindWidget<engine::Text>(match.device("C").world(), "nowSpectateName")->text(),
            TargetName(match, "C"));
  EXPECT_TRUE(engine::FindWidget(match.device("C").world(), "spectateNext").gameObject()->activeSelf());
  match.RunFor(0.3);
  EXPECT_EQ(match.PlayerInt("C", "C", "TeamId"), 0);  // spectating means team 0
}

// A playing character's view is followed by the camera rig with the weapon
// camera shown; spectating hangs the rig on the spectator camera, which sits
// on the watched player, and hides the weapon camera.
TEST(Spectating, TheCameraRigRidesOnTheSpectatorAndBackOnTheOwnView) {
  MatchFixture match;
  match.Gather("R1", Room("Murder", "House"), {"A", "B", "C"});
  ASSERT_TRUE(match.RunUntil([&] { return match.State("C") == RoundState::BeforeRound; }, 20));
  match.RunFor(1.5);
  GameController& controller = *match.controller("C");
  CameraController& rig = *controller.CameraController();
  // This reference is used again after spectating, so the test relies on the character object
  // living through the whole change of roles.
  PlayerNetworkController& own = *match.character("C");
  EXPECT_EQ(controller.MainCamera(), &rig.MainCamera()->transform());
  EXPECT_EQ(rig.target.Get(), own.cameraTarget.Get());
  EXPECT_EQ(rig.targetType, CameraController::TargetType::Follow);
  EXPECT_TRUE(rig.WeaponCamera()->Draws());
  ASSERT_NE(rig.WeaponHolder(), nullptr);
  EXPECT_EQ(rig.WeaponHolder(), own.weaponHolder.Get());
  EXPECT_EQ(rig.WeaponHolder()->parent(), &rig.WeaponCamera()->transform());
  // A following rig is moved towards its target, so a few centimetres are allowed; the parented
  // rig further down has to match within 1e-4.
  EXPECT_LT(glm::distance(rig.transform().position(), own.cameraTarget->position()), 0.05f);

  match.On("C", [&] { controller.SpectateRandomPlayer(); });
  match.RunFor(1.0);
  const Spectator& spectator = *controller.Spectator();
  EXPECT_EQ(rig.transform().parent(), &spectator.transform());
  EXPECT_EQ(rig.targetType, CameraController::TargetType::Parent);
  EXPECT_FALSE(rig.CanMove());
  EXPECT_FALSE(rig.WeaponCamera()->Draws());
  EXPECT_LT(glm::distance(rig.transform().position(), spectator.transform().position()), 1e-4f);
  // The spectator camera orbits the watched character, so the rig is near it.
  EXPECT_LT(glm::distance(rig.transform().position(), spectator.Target()->position()), 3.0f);

  // Role 1 makes C a playing character again. Half a second is left for the rig to leave the
  // spectator camera before the target is compared.
  match.On("C", [&] { match.controller("C")->CreatePlayer(1, false, -1); });
  match.RunFor(0.5);
  EXPECT_EQ(rig.target.Get(), own.cameraTarget.Get()) << "first person follows the own view again";
  EXPECT_TRUE(rig.WeaponCamera()->Draws());
}

TEST(Spectating, NobodyToWatchShowsTheMapCameraWithoutButtons) {
  MatchFixture match;
  match.Gather("R1", Room("Murder", "House"), {"A"});
  match.RunFor(1);
  GameController& controller = *match.controller("A");
  match.On("A", [&] {
    controller.CreatePlayer(0, false, -1);  // the only character now has a non-playing role
    controller.SpectateRandomPlayer();
  });
  EXPECT_TRUE(controller.PlayersToSpectate().empty());
  EXPECT_EQ(TargetName(match, "A"), "MapCamera");
  // MapSettings::instance() takes no device, so the comparison runs inside On for A.
  match.On("A", [&] {
    EXPECT_LT(glm::distance(controller.Spectator()->Target()->position(), MapSettings::instance()->mapCamera.position),
              1e-4f);
  });
  EXPECT_FALSE(engine::FindWidget(match.device("A").world(), "spectateNext").gameObject()->activeSelf());
  EXPECT_FALSE(engine::FindWidget(match.device("A").world(), "spectatePrevious").gameObject()->activeSelf());
  EXPECT_EQ(controller.GetNewTargetId(true), 0);  // the map camera is no candidate
}

// The wall is derived from the measured orbit position, so the test holds on either side of the
// watched point and for other orbit distances.
TEST(Spectating, CameraBehindAWallStopsInFrontOfItAtItsOwnHeight) {
  engine::Device device;
  engine::Device::Scope scope(device);
  engine::GameObject& watched = device.CreateObject("Watched");
  engine::GameObject& rig = device.CreateObject("Rig");
  auto& spectator = rig.AddComponent<Spectator>();
  // Only the Ground layer blocks the view, which is why the wall must be put on that layer before
  // the steps run.
  spectator.CamOcclusion = engine::layers::Mask(engine::layers::Ground);
  spectator.SetTarget(&watched.transform());
  // Copied before any step and before the wall exists. SetTarget must therefore have placed the
  // rig already, and later camera moves leave this value alone.
  const glm::vec3 free = rig.transform().position();  // the orbit place with nothing in the way

  // A slab across the line of sight, halfway out, facing the watched point along x.
  const float wallX = free.x / 2.0f;
  engine::GameObject& wall = device.CreateObject("Wall");
  wall.SetLayer(engine::layers::Ground);
  wall.transform().SetPosition({wallX, 0.0f, 0.0f});
  wall.AddComponent<engine::BoxCollider>().SetSize({0.1f, 20.0f, 20.0f});
  for (int i = 0; i < 120; ++i) device.Step(1.0 / 60.0);

  ASSERT_TRUE(spectator.wallHit.has_value());
  // The slab is 0.1 thick, so its near face lies 0.05 closer to the watched point than its centre;
  // copysign picks the side. With free.x at 4 the wall is at 2 and the face at 1.95; with -4 they
  // are -2 and -1.95.
  const float face = wallX - std::copysign(0.05f, free.x);
  EXPECT_NEAR(spectator.wallHit->point.x, face, 1e-3f);
  const glm::vec3 camera = rig.transform().position();
  // The camera stops collisionOffset short of the face on the watched side. For a face at 1.95 and
  // an offset of 0.2 that would be 1.75.
  EXPECT_NEAR(camera.x, face - std::copysign(spectator.collisionOffset, free.x), 1e-3f);
  EXPECT_NEAR(camera.y, free.y, 1e-3f);  // keeps its height
  // Height comes from the free position, but depth comes from the hit point, pushed out along the
  // wall's normal.
  EXPECT_NEAR(camera.z, spectator.wallHit->point.z + spectator.wallHit->normal.z * spectator.collisionOffset, 1e-3f);
}

}  // namespace
}  // namespace tavro::game::testing
