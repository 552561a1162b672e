/*
 * Checks how PhotonMenu turns the room service's updates into the list a player sees. The table
 * cases feed hand-made RoomInfo values to UpdateRooms on a bare device and compare the remaining
 * names in order. A further case checks what is logged and what happens when the menu is
 * destroyed. The last one runs two fixture devices, where one changes its room and the other's
 * list must follow.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/lobby/photon_menu.h"
#include "game/match/match_event.h"
#include "game/match/match_event_log.h"
#include "game/match/match_room.h"
#include "lobby_test_support.h"
#include "platform/engine/device.h"
#include "platform/engine/messages.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game::testing {
namespace {

using realtime::RoomInfo;

// Sets just the name and the counts; the open and visible flags keep RoomInfo's defaults, which
// the table relies on to get a room listed. The helpers below each alter one flag of such an
// entry.
RoomInfo Entry(std::string name, int players = 1) {
  RoomInfo room;
  room.name = std::move(name);
  room.playerCount = players;
  room.maxPlayers = 10;
  return room;
}
RoomInfo Closed(std::string name) {
  RoomInfo room = Entry(std::move(name));
  room.isOpen = false;
  return room;
}
RoomInfo Invisible(std::string name) {
  RoomInfo room = Entry(std::move(name));
  room.isVisible = false;
  return room;
}
RoomInfo Removed(std::string name) {
  RoomInfo room = Entry(std::move(name));
  room.removedFromList = true;
  return room;
}

std::vector<std::string> Names(const std::vector<RoomInfo>& rooms) {
  std::vector<std::string> names;
  for (const auto& room : rooms) names.push_back(room.name);
  return names;
}

struct UpdateCase {
  const char* name;
  std::vector<std::vector<RoomInfo>> updates;
  std::vector<std::string> listed;
};

// GoogleTest finds this by its name and prints the case name on a failure instead of the raw bytes
// of the struct.
void PrintTo(const UpdateCase& c, std::ostream* out) { *out << c.name; }

class RoomListUpdates : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(RoomListUpdates, KeepOnlyOpenVisibleRooms) {
  engine::Device device;
  // Makes the device the current one, which the static RoomList() and CurrentMatchEventLog()
  // depend on, as they take no device.
  engine::Device::Scope scope(device);
  auto& menu = PhotonMenu::Create(device, nullptr);
  int announced = 0;
  auto watch = device.messages().Subscribe("UpdateServers", [&] { ++announced; });
  for (const auto& update : GetParam().updates) menu.UpdateRooms(update);
  EXPECT_EQ(Names(PhotonMenu::RoomList()), GetParam().listed);
  // One announcement per update, even when nothing ends up listed: ClosedRoomIsNeverCached sends
  // one update, lists no room and still expects a count of 1.
  EXPECT_EQ(announced, static_cast<int>(GetParam().updates.size()));
}

// In ChangedRoomMovesToTheEnd, R1 arrives again with 3 players, so it is taken out and appended,
// and R1, R2 becomes R2, R1.
INSTANTIATE_TEST_SUITE_P(
    Table, RoomListUpdates,
    ::testing::Values(UpdateCase{"NewRoomsInArrivalOrder", {{Entry("R1"), Entry("R2")}}, {"R1", "R2"}},
                      UpdateCase{"ClosedRoomIsDropped", {{Entry("R1"), Entry("R2")}, {Closed("R1")}}, {"R2"}},
                      UpdateCase{"InvisibleRoomIsDropped", {{Entry("R1")}, {Invisible("R1")}}, {}},
                      UpdateCase{"ReopenedRoomComesBack", {{Entry("R1")}, {Closed("R1")}, {Entry("R1")}}, {"R1"}},
                      UpdateCase{"RemovedRoomIsDropped", {{Entry("R1"), Entry("R2")}, {Removed("R1")}}, {"R2"}},
                      UpdateCase{"ClosedRoomIsNeverCached", {{Closed("R1"), Invisible("R2")}}, {}},
                      UpdateCase{
                          "ChangedRoomMovesToTheEnd", {{Entry("R1"), Entry("R2")}, {Entry("R1", 3)}}, {"R2", "R1"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(RoomList, LogsChangesOnlyAndIsEmptiedWhenTheMenuGoes) {
  engine::Device device;
  engine::Device::Scope scope(device);
  auto& menu = PhotonMenu::Create(device, nullptr);
  RoomInfo locked = Entry("R1");
  locked.hasPassword = true;
  menu.UpdateRooms({locked});
  // The same update again leaves the list as it was, so it must not add a second log entry.
  menu.UpdateRooms({locked});
  const auto logged = CurrentMatchEventLog()->OfKind("room_list");
  // An assertion, not an expectation, because the next lines index the first entry.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].fields["rooms"][0]["name"], "R1");
  EXPECT_EQ(logged[0].fields["rooms"][0]["locked"], true);

  // The frame after Destroy lets the removal take effect. From then on the menu reference is
  // dangling and must not be used.
  device.Destroy(menu.gameObject());
  device.Step(0.02);
  EXPECT_TRUE(PhotonMenu::RoomList().empty());
  // Emptying the list counts as a change too, which brings the log from one entry to two.
  EXPECT_EQ(CurrentMatchEventLog()->OfKind("room_list").size(), 2u);
}

TEST(RoomList, FollowsTheLobbyOfTheRoomService) {
  MatchFixture fixture;
  fixture.AddDevice("A");
  fixture.AddDevice("B");
  // Reads device A's list afresh on each call, so the waits below see it change.
  const auto listed = [&] { return Names(PhotonMenu::RoomListOf(fixture.device("A"))); };
  fixture.Create("B", "R", Room("Murder", "House"));
  ASSERT_TRUE(fixture.RunUntil([&] { return fixture.InMatch("B"); }, 5.0));
  // The room must be seen listed first, or the wait for an empty list below would pass without the
  // closing having had an effect.
  ASSERT_TRUE(fixture.RunUntil([&] { return listed() == std::vector<std::string>{"R"}; }, 3.0)) << fixture.Dump("A");

  fixture.On("B", [&] { fixture.client("B").SetRoomOpen(false); });
  EXPECT_TRUE(fixture.RunUntil([&] { return listed().empty(); }, 3.0)) << fixture.Dump("A");
  fixture.On("B", [&] { fixture.client("B").SetRoomOpen(true); });
  EXPECT_TRUE(fixture.RunUntil([&] { return listed() == std::vector<std::string>{"R"}; }, 3.0));
  // The room is open again at this point, so it is the visibility alone that takes it off the
  // list.
  fixture.On("B", [&] { fixture.client("B").SetRoomVisible(false); });
  EXPECT_TRUE(fixture.RunUntil([&] { return listed().empty(); }, 3.0));
}

}  // namespace
}  // namespace tavro::game::testing
