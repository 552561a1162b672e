/*
 * Tests the panel on which a player sets up a server, from opening it to the room that other
 * players see. CreateServerPanelTest supplies the steps: a mode is selected by message, the panel
 * opened, and its widgets typed into and pressed on a named device. CreatedRoomTest carries this
 * through to a finished room, with a RoomListener on a second device recording what the lobby is
 * told. PanelFailureTest covers creations and joins that are refused, where the error panel, the
 * log and the fading progress text must agree.
 */
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "apps/tavro/sim/sim_device.h"
#include "game/lobby/create_sever.h"
#include "game/lobby/launcher_palette.h"
#include "game/lobby/map_list_element.h"
#include "game/match/main_settings.h"
#include "match_fixture.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_query.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game {
namespace {

using testing::MatchFixture;

// Hide and seek lists Forest and House; here it also announces Arena.
sim::HarnessOptions PanelOptions() {
  // The callback edits the match content while the options are built, before the fixture exists.
  // Hide and seek then has three rows, Forest, House and Arena, while Murder is left as it was.
  return testing::MatchOptions([](MatchContent& content) {
    for (auto& mode : content.modes) {
      if (mode.gameType == GameType::HideAndSeek) mode.comingSoonNames = {"Arena"};
    }
  });
}

class CreateServerPanelTest : public ::testing::Test {
 protected:
  CreateServerPanelTest() : match(PanelOptions()) {}

  // Looks the panel up on each call and throws when the device has none, so a helper used after
  // the launcher is gone fails with a message rather than a null access.
  CreateSever& Panel(const std::string& dev) {
    CreateSever* panel = CreateSever::Of(match.device(dev));
    if (panel == nullptr) throw std::runtime_error(dev + " shows no server creation panel");
    return *panel;
  }

  // The panel's widget (the sign-in screen has an errorInfo too).
  engine::WidgetRef Widget(const std::string& dev, std::string_view name, std::size_t index = 0) {
    // The class name in front limits the search to this panel's own fields.
    return engine::FindWidget(match.device(dev).world(), "CreateSever." + std::string(name), index);
  }
  std::string TextOf(const std::string& dev, std::string_view name, std::size_t index = 0) {
    // A missing text gives a visible marker, so it can't be mistaken for a widget whose text is
    // empty.
    return engine::WidgetText(Widget(dev, name, index)).value_or("<none>");
  }
  bool Active(const std::string& dev, std::string_view name) { return engine::WidgetActive(Widget(dev, name)); }
  void Press(const std::string& dev, std::string_view name, std::size_t index = 0) {
    // A failed ASSERT inside the lambda leaves the lambda, not the test. The test goes on after a
    // press that was not taken, with the failure recorded.
    match.On(dev, [&] { ASSERT_TRUE(engine::PressWidget(Widget(dev, name, index))) << name << "[" << index << "]"; });
  }
  // Edit only changes the text; EndEdit finishes the entry as a player leaving the field would.
  // Both are sent so that the panel handles the typed text as a completed entry.
  void Type(const std::string& dev, std::string_view field, const std::string& text) {
    match.On(dev, [&] {
      auto* input = Widget(dev, field).As<engine::InputField>();
      ASSERT_NE(input, nullptr) << field;
      input->Edit(text);
      input->EndEdit();
    });
  }

  // The mode list's choice of a mode, then the panel opened for it.
  void OpenFor(const std::string& dev, const std::string& mode) {
    match.On(dev, [&] {
      const auto record = MainSettings::Of(match.device(dev))->FindGameMode(mode);
      ASSERT_NE(record, nullptr) << mode;
      // The message carries a plain pointer. record still owns or shares the settings until the
      // lambda ends, so the pointer is valid while the message is sent and the panel opens.
      const GameSettings* chosen = record.get();
      match.device(dev).messages().Send("SelectGame", chosen);
      Panel(dev).OpenCreateServerPanel();
    });
  }

  std::vector<std::string> MapRows(const std::string& dev) {
    std::vector<std::string> rows;
    auto& registry = engine::WidgetRegistry::On(Panel(dev).gameObject());
    // Rows are read through the widget registry, by count and index, so the names are the ones
    // shown and not the ones kept in the panel's data.
    for (std::size_t i = 0; i < registry.Count("mapsList"); ++i) rows.push_back(TextOf(dev, "mapsList", i));
    return rows;
  }

  MatchFixture match;
};

glm::vec4 LabelColour(const engine::Handle<engine::Button>& button) {
  return button->gameObject().GetComponentInChildren<engine::Text>(true)->color();
}

TEST_F(CreateServerPanelTest, OpeningListsTheModesMapsAndChoosesTheDefaults) {
  match.AddDevice("A");
  OpenFor("A", "HideAndSeek");
  CreateSever& panel = Panel("A");

  EXPECT_TRUE(Active("A", "createServerPanel"));
  EXPECT_EQ(MapRows("A"), (std::vector<std::string>{"Forest", "House", "Arena"}));
  // Stops the test before the fixed indexes below could run past the end.
  ASSERT_EQ(panel.mapsList.size(), 3u);
  const MapListElement& soon = *panel.mapsList[2];
  EXPECT_FALSE(soon.available);
  EXPECT_EQ(soon.mapType->text(), "SOON");
  EXPECT_EQ(soon.mapName->color(), LauncherPalette::deselectedCategoryColor);
  EXPECT_EQ(soon.mapType->color(), LauncherPalette::deselectedCategoryColor);
  EXPECT_EQ(panel.mapsList[0]->mapType->text(), "Standard");
  // The label sits between the playable and the coming-soon rows.
  ASSERT_EQ(panel.mapListRoot->childCount(), 4u);
  // The children are Forest at 0, House at 1, the label at 2 and Arena at 3, so three rows give
  // four children.
  EXPECT_EQ(panel.mapListRoot->GetChild(2).name(), "comingSoonMapLabel");

  EXPECT_EQ(panel.mapName, "Forest");
  EXPECT_EQ(panel.mapsList[0]->background->color(), LauncherPalette::selectedMenuColor);
  EXPECT_EQ(panel.mapsList[1]->background->color(), LauncherPalette::deselectedMenuColor);
  // The capacity comes from the button's position: position 0 gives 4 players, 1 gives 6 and 3,
  // the default, gives 10.
  EXPECT_EQ(panel.maxPlayers, 10);
  // For the duration the stored value equals the button's position, here 1; pressing button 2 in
  // the tests below gives 2.
  EXPECT_EQ(panel.roundDurationTime, 1);
  EXPECT_EQ(panel.currentGameSubMode, 1);
  EXPECT_EQ(panel.gameSubMode, panel.gameSubModes[1]);
  EXPECT_EQ(panel.gameMode, "HideAndSeek");
  EXPECT_EQ(LabelColour(panel.playersCountButtons[3]), LauncherPalette::selectedCategoryColor);
  EXPECT_EQ(LabelColour(panel.playersCountButtons[0]), LauncherPalette::deselectedCategoryColor);
  EXPECT_EQ(LabelColour(panel.durationButtons[1]), LauncherPalette::selectedCategoryColor);

  // rfind with position 0 tests for a prefix. It has to hold before substr(7) skips the seven
  // characters of "Server ", as a shorter name would make that call throw.
  ASSERT_EQ(panel.newRoomName.rfind("Server ", 0), 0u) << panel.newRoomName;
  const int number = std::stoi(panel.newRoomName.substr(7));
  // Just the bounds of the number are checked, with both ends included.
  EXPECT_GE(number, 111);
  EXPECT_LE(number, 99998);
  EXPECT_EQ(TextOf("A", "serverNameInput"), panel.newRoomName);

  auto* language = Widget("A", "serverLanguage").As<engine::Dropdown>();
  // Four options must exist before the second one is read.
  ASSERT_EQ(language->options().size(), 4u);
  EXPECT_EQ(language->options()[1].text, "Русский");
  EXPECT_EQ(language->value(), 0);

  // A coming-soon row takes the tap but selects nothing; another index of
  // capacity changes nothing.
  Press("A", "mapsList", 2);
  EXPECT_EQ(panel.mapName, "Forest");
  // The argument is a button position, not a number of players. 4 and -1 lie outside the
  // positions, so the capacity stays at 10 and does not become 4.
  panel.SetMaxPlayers(4);
  panel.SetMaxPlayers(-1);
  EXPECT_EQ(panel.maxPlayers, 10);
}

TEST_F(CreateServerPanelTest, ReopeningKeepsTheChoicesAndAnotherModeResetsThem) {
  match.AddDevice("A");
  OpenFor("A", "HideAndSeek");
  CreateSever& panel = Panel("A");
  const std::string name = panel.newRoomName;
  // Each choice differs from its default, so a reopening that reset it would be noticed.
  Press("A", "mapsList", 1);
  Press("A", "playersCountButtons", 0);
  Press("A", "durationButtons", 2);
  Press("A", "gameModesButtons", 0);
  const MapListElement* firstRow = panel.mapsList[0].Get();

  OpenFor("A", "HideAndSeek");
  // The same address means that the rows were kept, not rebuilt with equal contents.
  EXPECT_EQ(panel.mapsList[0].Get(), firstRow);
  EXPECT_EQ(panel.mapName, "House");
  EXPECT_EQ(panel.maxPlayers, 4);
  EXPECT_EQ(panel.roundDurationTime, 2);
  EXPECT_EQ(panel.currentGameSubMode, 0);
  EXPECT_EQ(panel.gameSubMode, panel.gameSubModes[0]);
  EXPECT_EQ(LabelColour(panel.playersCountButtons[0]), LauncherPalette::selectedCategoryColor);
  EXPECT_EQ(LabelColour(panel.playersCountButtons[3]), LauncherPalette::deselectedCategoryColor);

  OpenFor("A", "Murder");
  // Lets a frame pass after the mode change before the rows and children are counted, since
  // destroyed objects go with the frame.
  match.Step();
  EXPECT_EQ(MapRows("A"), (std::vector<std::string>{"House"}));
  EXPECT_EQ(panel.mapName, "House");
  EXPECT_EQ(panel.maxPlayers, 10);
  EXPECT_EQ(panel.roundDurationTime, 1);
  EXPECT_EQ(panel.currentGameSubMode, 1);
  EXPECT_EQ(panel.gameMode, "Murder");
  EXPECT_EQ(panel.newRoomName, name);              // a chosen name stays
  EXPECT_EQ(panel.mapListRoot->childCount(), 2u);  // the old rows are gone
}

TEST_F(CreateServerPanelTest, ANameCountsCharactersFromFiveToTwentyNine) {
  match.AddDevice("A");
  OpenFor("A", "Murder");
  CreateSever& panel = Panel("A");
  const auto repeat = [](const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  // taken tells whether the typed text should become the room name.
  struct Case {
    std::string typed;
    bool taken;
  };
  // The cases sit on both sides of each limit: 4 and 5 characters, 29 and 30. The Cyrillic ones
  // tell characters from bytes, as four letters take 8 bytes and would pass a limit counted in
  // bytes.
  const Case cases[] = {
      {"abcd", false},
      {"abcde", true},
      {repeat("x", 29), true},
      {repeat("x", 30), false},
      {repeat("ж", 4), false},   // 8 bytes, 4 characters
      {repeat("ж", 5), true},    // 10 bytes
      {repeat("ж", 29), true},   // 58 bytes
      {repeat("🎮", 30), false},  // 120 bytes, 30 characters
      {"", false},
  };
  for (const Case& c : cases) {
    // Read anew in each turn, because an accepted text becomes the name that a later refusal must
    // keep. After 29 x's are taken, typing 30 leaves the 29 both in the panel and in the field.
    const std::string before = panel.newRoomName;
    Type("A", "serverNameInput", c.typed);
    const std::string expected = c.taken ? c.typed : before;
    EXPECT_EQ(panel.newRoomName, expected) << c.typed;
    EXPECT_EQ(TextOf("A", "serverNameInput"), expected) << c.typed;
  }
}

// What a device's lobby hears of the rooms, by name.
class RoomListener : private realtime::RealtimeCallbacks {
 public:
  // The callbacks are registered in the initialiser, before JoinLobby is called in the body, so
  // the first listing can't arrive unheard.
  explicit RoomListener(realtime::RealtimeClient& client) : subscription_(client.AddCallbackTarget(*this)) {
    client.JoinLobby();
  }
  std::map<std::string, realtime::RoomInfo> rooms;

 private:
  // An update holds just the rooms that changed, so entries are merged by name and the latest one
  // wins. A room reported as removed stays in the map with its last state.
  void OnRoomListUpdate(const std::vector<realtime::RoomInfo>& changed) override {
    for (const auto& room : changed) rooms[room.name] = room;
  }
  // Declared after rooms, so it is destroyed first and no update can reach a map that is already
  // gone.
  engine::Subscription subscription_;
};

class CreatedRoomTest : public CreateServerPanelTest {
 protected:
  // A creates through the panel what the test chose; B watches the lobby.
  void CreateOnA(const std::function<void(CreateSever&)>& choose) {
    match.AddDevice("A");
    match.AddDevice("B");
    // B listens before A creates, so the new room reaches it as an update or in its first listing.
    listener = std::make_unique<RoomListener>(match.client("B"));
    OpenFor("A", "HideAndSeek");
    // Runs after the panel was opened for the mode, since opening it for a new mode resets the
    // choices. The callback has to type room as the name, or the wait below never finds it.
    choose(Panel("A"));
    Press("A", "createRoomButton");
    EXPECT_EQ(TextOf("A", "createServerInfoText"), "CREATING SERVER");
    // Waits for both sides, as A may enter the match before the lobby has told B of the room.
    ASSERT_TRUE(match.RunUntil([&] { return match.InMatch("A") && listener->rooms.count(room) == 1; }, 10.0))
        << match.Dump("A");
  }
  // Searches the dumped log of each device in the harness, not just the creator's, and stops at
  // the first match.
  bool AnyLogHolds(const std::string& text) {
    for (const auto& device : match.harness().Devices()) {
      if (match.Dump(device->Name()).find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Ten characters, which is within the limits for a typed name.
  std::string room = "Panel room";
  // As a member of the derived fixture it is destroyed before match, so it drops its subscription
  // while B's client still exists.
  std::unique_ptr<RoomListener> listener;
};

TEST_F(CreatedRoomTest, AnEmptyPasswordCreatesAnOpenRoomWithExactlyTheChosenProperties) {
  std::string subMode;
  CreateOnA([&](CreateSever& panel) {
    Type("A", "serverNameInput", room);
    Press("A", "mapsList", 1);
    Press("A", "playersCountButtons", 1);
    Press("A", "durationButtons", 2);
    Press("A", "gameModesButtons", 0);
    match.On("A", [&] { panel.serverLanguage->Choose(2); });
    // Copied out while the panel is at hand, because the comparison is made after A has entered
    // the match.
    subMode = panel.gameSubModes[0];
  });
  const realtime::RoomInfo& info = listener->rooms.at(room);
  EXPECT_FALSE(info.hasPassword);
  EXPECT_EQ(info.maxPlayers, 6);
  EXPECT_TRUE(info.isOpen);
  EXPECT_TRUE(info.isVisible);
  // The tables are compared whole, so a missing property, an extra one or a value of another
  // integer type fails the test.
  const realtime::PropertyTable expected{{"MapName", std::string("House")},
                                         {"RoundDuration", std::int32_t{2}},
                                         {"GameMode", std::string("HideAndSeek")},
                                         {"GameSubMode", subMode},
                                         {"Language", std::int32_t{2}}};
  EXPECT_EQ(info.properties, expected);
  EXPECT_TRUE(match.client("A").IsMasterClient());
}

TEST_F(CreatedRoomTest, APasswordLocksTheRoomAndIsHeardByNobodyElse) {
  const std::string password = "hunter2-secret";
  CreateOnA([&](CreateSever&) {
    Type("A", "serverNameInput", room);
    Type("A", "passwordInput", password);
  });
  const realtime::RoomInfo& info = listener->rooms.at(room);
  EXPECT_TRUE(info.hasPassword);
  for (const auto& [key, value] : info.properties) {
    // Null for a value that is not a string; such a value can't equal the password and passes.
    const auto* text = std::get_if<std::string>(&value);
    EXPECT_TRUE(text == nullptr || *text != password) << key;
  }
  // The password must not turn up in the log of either device, including that of A, on which it
  // was typed.
  EXPECT_FALSE(AnyLogHolds(password));
  // The one who knows it gets in.
  ASSERT_TRUE(match.client("B").JoinRoom(room, password));
  EXPECT_TRUE(match.RunUntil([&] { return match.InMatch("B"); }, 10.0)) << match.Dump("B");
}

class PanelFailureTest : public CreateServerPanelTest {
 protected:
  // Expects the error to be on screen already, with the same two texts in the panel and in the
  // log. It then advances game time by the fade plus 0.1 s, so callers can't assume that the
  // moment of the failure still holds afterwards.
  void ExpectError(const std::string& dev, const std::string& info, const std::string& subInfo) {
    EXPECT_TRUE(Active(dev, "errorPanel"));
    EXPECT_EQ(TextOf(dev, "errorInfo"), info);
    EXPECT_EQ(TextOf(dev, "errorSubInfo"), subInfo);
    EXPECT_TRUE(match.Saw(dev, "lobby_error", {{"info", info}, {"sub_info", subInfo}})) << match.Dump(dev);
    // The progress text fades out and goes.
    match.RunFor(CreateSever::kFadeSeconds + 0.1);
    EXPECT_FALSE(Active(dev, "createServerInfoPanel"));
  }
};

TEST_F(PanelFailureTest, ADuplicateRoomNameFailsTheCreation) {
  match.AddDevice("A");
  match.AddDevice("B");
  match.Create("A", "Taken", testing::Room("Murder", "House"));
  ASSERT_TRUE(match.RunUntil([&] { return match.InMatch("A"); }, 10.0));
  OpenFor("B", "Murder");
  // "Taken" has five characters, the shortest name the field accepts. A shorter one would be
  // replaced by the previous name and no duplicate would arise.
  Type("B", "serverNameInput", "Taken");
  Press("B", "createRoomButton");
  ASSERT_TRUE(match.RunUntil([&] { return Active("B", "errorPanel"); }, 5.0)) << match.Dump("B");
  ExpectError("B", "Creation Failed !", "Check internet connection");
  EXPECT_FALSE(match.client("B").InRoom());

  // ExpectError has already seen the progress text go, and the error panel stays until it is
  // closed here.
  Press("B", "closeErrorPanelButton");
  EXPECT_FALSE(Active("B", "errorPanel"));
}

TEST_F(PanelFailureTest, WithoutAChosenMapNoRoomIsCreated) {
  match.AddDevice("A");
  // CreateRoom is called directly, without OpenFor, so no mode has been selected and no map
  // chosen. The client stays where it was, and neither progress nor error appears.
  match.On("A", [&] { Panel("A").CreateRoom(); });
  EXPECT_EQ(match.client("A").State(), realtime::ClientState::ConnectedToMaster);
  EXPECT_FALSE(Active("A", "createServerInfoPanel"));
  EXPECT_FALSE(Active("A", "errorPanel"));
}

TEST_F(PanelFailureTest, ASecondPressWhileCreatingIsNoFailure) {
  match.AddDevice("A");
  OpenFor("A", "Murder");
  Press("A", "createRoomButton");
  // Comes before the first creation has been waited for. It must be ignored and not reported as an
  // error, and the first one still has to lead into the match.
  Press("A", "createRoomButton");
  EXPECT_FALSE(Active("A", "errorPanel"));
  EXPECT_TRUE(match.RunUntil([&] { return match.InMatch("A"); }, 10.0)) << match.Dump("A");
  EXPECT_EQ(match.Events("A", "lobby_error").size(), 0u);
}

TEST_F(PanelFailureTest, ACreationWhileDisconnectedFailsAndAsksForAReconnect) {
  match.AddDevice("A");
  OpenFor("A", "Murder");
  match.client("A").Disconnect();
  // Makes sure the press below really happens without a link; otherwise the creation could simply
  // succeed.
  ASSERT_FALSE(match.client("A").IsConnected());
  Press("A", "createRoomButton");
  EXPECT_TRUE(match.client("A").IsConnected());  // connecting again at once
  ExpectError("A", "Creation Failed !", "Check internet connection");
  // IsConnected was true as soon as the attempt began, whereas this waits until the client can be
  // used again.
  EXPECT_TRUE(match.RunUntil([&] { return match.client("A").IsConnectedAndReady(); }, 10.0));
}

TEST_F(PanelFailureTest, AJoinOfAFullOrMissingRoomShowsTheConnectionFailure) {
  auto options = testing::Room("Murder", "House");
  options.maxPlayers = 2;
  // With a capacity of 2, A and B fill the room, so C's join is refused for lack of space. The
  // second name in the loop has no room at all, and both must give the same error.
  match.Gather("Small", options, {"A", "B"});
  match.AddDevice("C");
  for (const std::string name : {"Small", "Nowhere"}) {
    // Sent by the test because the join below goes through the fixture; this puts up the progress
    // text that the failure must then take away.
    match.On("C", [&] { match.device("C").messages().Send("ShowConnection", std::string("CONNECTION")); });
    EXPECT_EQ(TextOf("C", "createServerInfoText"), "CONNECTION");
    match.Join("C", name);
    ASSERT_TRUE(match.RunUntil([&] { return Active("C", "errorPanel"); }, 5.0)) << name << "\n" << match.Dump("C");
    ExpectError("C", "Connection Failed !", "Server is full or no exist");
    // Closing the panel matters for the next turn, whose wait would otherwise be satisfied by the
    // error already showing.
    Press("C", "closeErrorPanelButton");
  }
}

TEST_F(PanelFailureTest, AWrongPasswordOnlyFadesTheProgressText) {
  auto options = testing::Room("Murder", "House");
  options.password = "right";
  match.AddDevice("A");
  match.Create("A", "Locked", options);
  ASSERT_TRUE(match.RunUntil([&] { return match.InMatch("A"); }, 10.0));
  match.AddDevice("B");
  match.On("B", [&] { match.device("B").messages().Send("ShowConnection", std::string("CONNECTION")); });
  EXPECT_TRUE(Active("B", "createServerInfoPanel"));
  auto* fader = Widget("B", "createServerInfoPanel").As<engine::CanvasGroup>();
  ASSERT_NE(fader, nullptr);
  // The panel is active at once but starts fully transparent. After the fade time plus 0.05 s it
  // must be fully opaque, which shows that the later disappearance is a real fade out.
  EXPECT_EQ(fader->alpha(), 0.0f);
  match.RunFor(CreateSever::kFadeSeconds + 0.05);
  EXPECT_EQ(fader->alpha(), 1.0f);
  // True here means that the request was accepted for sending, not that the room let B in; the
  // refusal comes during the frames that follow.
  ASSERT_TRUE(match.client("B").JoinRoom("Locked", "wrong"));
  match.RunFor(1.5);
  EXPECT_FALSE(match.client("B").InRoom());
  EXPECT_FALSE(Active("B", "createServerInfoPanel"));
  EXPECT_FALSE(Active("B", "errorPanel"));
  // Unlike a full or missing room, a wrong password leaves neither an error panel nor a log entry
  // on this path.
  EXPECT_EQ(match.Events("B", "lobby_error").size(), 0u);
}

}  // namespace
}  // namespace tavro::game
