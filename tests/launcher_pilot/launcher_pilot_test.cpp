/*
 * Lets launcher pilots work through sign-in, room creation and joining on simulated devices that
 * share one harness and its services. A test describes the wish in a LauncherPlan, turns it into a
 * device with a pilot through Add, and steps the harness until the pilot is done or time runs out.
 * It then checks the stage reached, the failure text and the room the device is in. Pilots added
 * earlier keep being stepped while a later one is watched, so a creator's room stays open for its
 * joiner.
 */
#include "game/bots/launcher_pilot.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "apps/tavro/sim/harness.h"
#include "apps/tavro/sim/sim_device.h"
#include "apps/tavro/sim/sim_services.h"
#include "game/launcher/device_setup.h"
#include "platform/engine/device.h"
#include "platform/engine/ui/widget_query.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

std::filesystem::path ContentRoot() {
  const char* root = std::getenv("TAVRO_SOURCE_DIR");
  return std::filesystem::path(root != nullptr ? root : TAVRO_SOURCE_DIR_FALLBACK) / "content";
}

// A device of the embedded services with a pilot on it, stepped with the harness.
struct PilotedDevice {
  // Points to a device that the harness hands out by reference; only the pilot is owned here.
  sim::SimDevice* device = nullptr;
  std::unique_ptr<LauncherPilot> pilot;
};

class LauncherPilotTest : public ::testing::Test {
 protected:
  LauncherPilotTest() : harness_(Options()) { spdlog::set_level(spdlog::level::warn); }

  static sim::HarnessOptions Options() {
    sim::HarnessOptions options;
    options.seed = 3;
    options.contentRoot = ContentRoot();
    return options;
  }

  // The password follows from the user name, so two plans for "Twin" carry the same one. Creators
  // and joiners also get the same room name and mode, which is how they meet.
  static LauncherPlan Plan(const std::string& user, LauncherPlan::Room room, const std::string& roomPassword = "") {
    LauncherPlan plan;
    plan.user = user;
    plan.password = user + "-password";
    // A new harness has no accounts for these names, so the pilot registers before it signs in.
    plan.registerFirst = true;
    plan.room = room;
    plan.roomName = "Pilots room";
    plan.mode = "Murder";
    plan.roomPassword = roomPassword;
    return plan;
  }

  PilotedDevice& Add(const LauncherPlan& plan, const std::string& deviceName = "") {
    // The list holds pointers, so a reference returned earlier stays valid when a later device
    // makes the vector grow.
    auto& added = devices_.emplace_back(std::make_unique<PilotedDevice>());
    // The entry is already in the list, so the first device gets number 1. A separate device name
    // is needed when two devices use the same account.
    added->device =
        &harness_.AddDevice(deviceName.empty() ? plan.user : deviceName, static_cast<std::uint32_t>(devices_.size()));
    added->pilot = std::make_unique<LauncherPilot>(added->device->Device(), plan);
    return *added;
  }

  // Steps every pilot and the harness until `watched` is done or the time is up.
  void RunUntilDone(const PilotedDevice& watched, double seconds) {
    RunUntil([&] { return watched.pilot->Done(); }, seconds);
  }

  // Time is the harness's simulated clock. Running out of it is not reported, so callers must
  // check the stage afterwards. A condition that already holds returns without a step.
  void RunUntil(const std::function<bool()>& done, double seconds) {
    const double end = harness_.Now() + seconds;
    while (!done() && harness_.Now() < end) {
      for (const auto& piloted : devices_) {
        // Makes this pilot's device the current one for its update only. The harness then steps
        // once for the whole group, so the devices advance together.
        engine::Device::Scope scope(piloted->device->Device());
        piloted->pilot->Update(harness_.Options().dt);
      }
      harness_.Step();
    }
  }

  // Declared before the list, so the pilots are destroyed first, while their devices still exist.
  sim::Harness harness_;
  std::vector<std::unique_ptr<PilotedDevice>> devices_;
};

// An open room and a locked one: the second device finds the first one's
// room in the server list and gets in, typing the password when asked.
class CreateAndJoin : public LauncherPilotTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(CreateAndJoin, TheJoinerFindsTheCreatorsRoomAndBothPlayInIt) {
  const std::string password = GetParam();
  PilotedDevice& creator = Add(Plan("Creator", LauncherPlan::Room::Create, password));
  // The room must be open before the joiner starts, or the joiner would spend its listing time
  // waiting.
  RunUntilDone(creator, 40.0);
  ASSERT_EQ(creator.pilot->Stage(), PilotStage::InMatch) << creator.pilot->Failure();
  EXPECT_EQ(creator.device->RoomName(), "Pilots room");

  PilotedDevice& joiner = Add(Plan("Joiner", LauncherPlan::Room::Join, password));
  RunUntilDone(joiner, 40.0);
  ASSERT_EQ(joiner.pilot->Stage(), PilotStage::InMatch) << joiner.pilot->Failure();
  EXPECT_EQ(joiner.device->RoomName(), "Pilots room");
  // Counted on the joiner's side: it sees itself and the creator.
  EXPECT_EQ(joiner.device->Realtime().PlayerList().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Rooms, CreateAndJoin, ::testing::Values("", "hunter22"),
                         [](const ::testing::TestParamInfo<std::string>& room) {
                           // The parameter becomes part of the test name, which cannot be built
                           // from an empty password.
                           return room.param.empty() ? "Open" : "Locked";
                         });

// A locked room that the joiner cannot open: a wrong password, or none.
struct LockedOut {
  std::string typed;
  std::string failure;
};

class WrongPassword : public LauncherPilotTest, public ::testing::WithParamInterface<LockedOut> {};

TEST_P(WrongPassword, IsAFailureAndDoesNotJoin) {
  PilotedDevice& creator = Add(Plan("Creator", LauncherPlan::Room::Create, "hunter22"));
  RunUntilDone(creator, 40.0);
  ASSERT_EQ(creator.pilot->Stage(), PilotStage::InMatch) << creator.pilot->Failure();

  PilotedDevice& joiner = Add(Plan("Joiner", LauncherPlan::Room::Join, GetParam().typed));
  RunUntilDone(joiner, 40.0);
  ASSERT_EQ(joiner.pilot->Stage(), PilotStage::Failed);
  EXPECT_EQ(joiner.pilot->Failure(), GetParam().failure);
  // Two more seconds give a join that is still under way the time to show up before the room is
  // checked.
  harness_.RunFor(2.0);
  EXPECT_EQ(joiner.device->RoomName(), "");
  // The creator is still alone, so the refusal also holds as seen from inside the room.
  EXPECT_EQ(creator.device->Realtime().PlayerList().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, WrongPassword,
    ::testing::Values(LockedOut{"guess", "cannot join: the password of room \"Pilots room\" was refused"},
                      LockedOut{"", "cannot join: room \"Pilots room\" needs a password"}),
    [](const ::testing::TestParamInfo<LockedOut>& room) { return room.param.typed.empty() ? "None" : "Wrong"; });

TEST_F(LauncherPilotTest, ARefusedCreationFailsWithTheCreationPanelsErrorTexts) {
  PilotedDevice& first = Add(Plan("Creator", LauncherPlan::Room::Create));
  RunUntilDone(first, 40.0);
  ASSERT_EQ(first.pilot->Stage(), PilotStage::InMatch) << first.pilot->Failure();

  // Uses the same room name as the first plan while that room is still open, which is why the
  // creation is refused.
  PilotedDevice& second = Add(Plan("Second", LauncherPlan::Room::Create));
  RunUntilDone(second, 40.0);
  ASSERT_EQ(second.pilot->Stage(), PilotStage::Failed);
  EXPECT_EQ(second.pilot->Failure(), "cannot create: Creation Failed ! Check internet connection");
  EXPECT_EQ(second.device->RoomName(), "");
}

TEST_F(LauncherPilotTest, JoiningWithoutTheModeLooksThroughEveryModesList) {
  PilotedDevice& creator = Add(Plan("Creator", LauncherPlan::Room::Create));
  RunUntilDone(creator, 40.0);
  ASSERT_EQ(creator.pilot->Stage(), PilotStage::InMatch) << creator.pilot->Failure();

  LauncherPlan plan = Plan("Joiner", LauncherPlan::Room::Join);
  // An empty mode leaves the pilot without a list to open, so it has to come across the "Murder"
  // list by itself.
  plan.mode.clear();
  PilotedDevice& joiner = Add(plan);
  RunUntilDone(joiner, 40.0);
  ASSERT_EQ(joiner.pilot->Stage(), PilotStage::InMatch) << joiner.pilot->Failure();
  EXPECT_EQ(joiner.device->RoomName(), "Pilots room");
}

TEST_F(LauncherPilotTest, ARoomThatIsNotListedIsAFailureOnceTheDeadlinePasses) {
  LauncherPlan plan = Plan("Joiner", LauncherPlan::Room::Join);
  // Far below the 40 seconds of the run, so it is the pilot's own deadline that ends the wait. The
  // failure text prints 3.0 as "3".
  plan.listSeconds = 3.0;
  PilotedDevice& joiner = Add(plan);
  RunUntilDone(joiner, 40.0);
  ASSERT_EQ(joiner.pilot->Stage(), PilotStage::Failed);
  EXPECT_EQ(joiner.pilot->Failure(), "cannot join: room \"Pilots room\" is not listed after 3 s");
}

TEST_F(LauncherPilotTest, ARefusedSignInFailsWithTheScreensErrorText) {
  LauncherPlan plan = Plan("Nobody", LauncherPlan::Room::Join);
  // Without registration there is no account for this name, so the sign-in is refused.
  plan.registerFirst = false;
  PilotedDevice& pilot = Add(plan);
  RunUntilDone(pilot, 20.0);
  ASSERT_EQ(pilot.pilot->Stage(), PilotStage::Failed);
  // The expected text is read from the screen, so the test holds when the wording changes. The
  // checks below keep an empty message from passing.
  const auto shown = engine::WidgetText(engine::FindWidget(pilot.device->Device().world(), "Login.errorInfo"));
  ASSERT_TRUE(shown.has_value());
  ASSERT_FALSE(shown->empty());
  EXPECT_EQ(pilot.pilot->Failure(), "cannot sign in: " + *shown);
}

TEST_F(LauncherPilotTest, ALinkLostInTheMatchTakesTheDeviceBackToTheLauncherWhichReconnects) {
  PilotedDevice& creator = Add(Plan("Creator", LauncherPlan::Room::Create));
  RunUntilDone(creator, 40.0);
  ASSERT_EQ(creator.pilot->Stage(), PilotStage::InMatch) << creator.pilot->Failure();

  ASSERT_TRUE(harness_.Services().Sever("Creator"));
  engine::Device& device = creator.device->Device();
  // Looks the widget up anew at each call, because the device changes scenes while the test waits.
  const auto panel = [&] { return engine::WidgetActive(engine::FindWidget(device.world(), "connectionMenu")); };
  // Waits for the scene and the panel together, since being back in the launcher does not yet mean
  // that the lost connection is shown.
  RunUntil([&] { return device.ActiveSceneName() == kLauncherScene && panel(); }, 5.0);
  ASSERT_EQ(device.ActiveSceneName(), kLauncherScene);
  EXPECT_TRUE(panel());
  // Reconnecting is complete only when the client is back on the master server and the panel has
  // closed.
  RunUntil([&] { return creator.device->Realtime().State() == realtime::ClientState::ConnectedToMaster && !panel(); },
           20.0);
  EXPECT_EQ(creator.device->Realtime().State(), realtime::ClientState::ConnectedToMaster);
  EXPECT_FALSE(panel());
}

TEST_F(LauncherPilotTest, RegisteringANameThatIsTakenSignsInWithIt) {
  PilotedDevice& first = Add(Plan("Twin", LauncherPlan::Room::Join));
  // Stops as soon as sign-in is over. No room is ever created here, so running until done would
  // end in a listing failure that has nothing to do with the account.
  RunUntil([&] { return first.pilot->Stage() != PilotStage::SigningIn; }, 10.0);
  ASSERT_EQ(first.pilot->Stage(), PilotStage::Connecting) << first.pilot->Failure();

  PilotedDevice& again = Add(Plan("Twin", LauncherPlan::Room::Join), "TwinAgain");
  RunUntil([&] { return again.pilot->Stage() != PilotStage::SigningIn; }, 10.0);
  // A refused sign-in would have ended in Failed, so Connecting shows that the existing account
  // was used.
  EXPECT_EQ(again.pilot->Stage(), PilotStage::Connecting) << again.pilot->Failure();
}

}  // namespace
}  // namespace tavro::game
