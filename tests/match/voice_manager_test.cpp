/*
 * Checks who may talk, who hears whom and how talkers are shown. The match tests put two devices
 * in one room, replace their microphones with test signals that count the frames read, press
 * push-to-talk and then look at both ends: frames at the sender, playing talks, rows and markers
 * at the listener. The list tests skip the network and feed names straight into a VoiceManager on
 * a bare device. Its rows are reused from frame to frame, so visibility, not existence, tells
 * which talkers are current.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "game/match/talking_highlighter.h"
#include "game/match/voice_manager.h"
#include "match_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/engine/permissions.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/voice/test_signal_input.h"
#include "platform/voice/voice_client.h"

namespace tavro::game::testing {
namespace {

// Usable only while the named device has a match controller, because the result is a reference
// through two pointers. After LeaveServer a test has to wait for the next match first.
VoiceManager& Voice(MatchFixture& match, const std::string& name) { return *match.controller(name)->VoiceChat(); }

std::string RowText(const engine::GameObject& row) { return row.GetComponentInChildren<engine::Text>(true)->text(); }

// The colour is passed with its leading hash sign, and the name goes in unchanged.
std::string TalkText(const std::string& name, const std::string& colour) {
  return "<size=43><b><color=" + colour + ">" + name + "</color></b></size>";
}

// The texts of the shown talkers rows, top to bottom.
std::vector<std::string> ShownTalkers(const VoiceManager& voice) {
  // Rows of former talkers stay under the root as inactive children, so they have to be skipped
  // here.
  std::vector<std::string> shown;
  for (const auto& child : voice.talkListRoot->gameObject().children()) {
    if (child->activeSelf()) shown.push_back(RowText(*child));
  }
  return shown;
}

bool Hears(MatchFixture& match, const std::string& listener, const std::string& talker) {
  return Voice(match, listener).Comms()->PlayingTalk(match.actor(talker)) != nullptr;
}

// A room of two in the murder mode, both characters created.
class VoiceMatch : public ::testing::Test {
 protected:
  // Brings A and B into R1 step by step: A must be in the match before B can join its room, and
  // both must have spawned before the microphones are replaced. The ASSERTs end only this
  // function, so a failed start is recorded but the calling test goes on.
  void Start(const std::function<void()>& beforeGathering = {}) {
    match.AddDevice("A");
    match.AddDevice("B");
    // The devices exist but no match does yet, which is the moment to set up what voice reads when
    // a match begins, such as permissions.
    if (beforeGathering) beforeGathering();
    match.Create("A", "R1", Room("Murder", "House"));
    ASSERT_TRUE(match.RunUntil([&] { return match.InMatch("A"); }, 20));
    match.Join("B", "R1");
    ASSERT_TRUE(match.RunUntil([&] { return match.InMatch("B"); }, 20));
    ASSERT_TRUE(
        match.RunUntil([&] { return !match.Events("A", "spawn").empty() && !match.Events("B", "spawn").empty(); }, 30));
    match.RunFor(0.5);
    for (const char* name : {"A", "B"}) {
      // The voice client is handed a pointer into the map. std::map nodes keep their address when
      // other entries are added, so filling in B does not move A's input.
      match.On(name, [&] { Voice(match, name).Comms()->SetInput(&microphones[name]); });
    }
  }

  // Calls PushToTalk directly and bypasses the button, so a test can show that transmitting is
  // refused even when the button's own state is not what stops it.
  void Press(const std::string& name, bool pressed) {
    match.On(name, [&] { Voice(match, name).PushToTalk(pressed); });
  }

  MatchFixture match;
  std::map<std::string, voice::TestSignalInput> microphones;
};

TEST_F(VoiceMatch, APermissionRefusedAtTheStartKeepsVoiceOffForThatMatchEvenWhenGrantedLater) {
  // The permission is neither held beforehand nor given when asked for, so A enters the match
  // without voice.
  Start([&] {
    auto& permissions = engine::DevicePermissions::Of(match.device("A"));
    permissions.SetGranted(engine::kRecordAudioPermission, false);
    permissions.SetAnswer(engine::kRecordAudioPermission, false);
  });
  EXPECT_FALSE(Voice(match, "A").CommsActive());
  EXPECT_FALSE(Voice(match, "A").pushToTalkButton->gameObject().activeSelf());
  EXPECT_TRUE(Voice(match, "B").pushToTalkButton->gameObject().activeSelf());

  // Changes the device's permission during the running match. The checks that follow expect no
  // effect, since the decision was taken at the start.
  engine::DevicePermissions::Of(match.device("A")).SetGranted(engine::kRecordAudioPermission, true);
  Press("A", true);
  Press("B", true);
  match.RunFor(1);
  EXPECT_EQ(microphones["A"].FramesRead(), 0) << "A neither sends...";
  EXPECT_FALSE(Hears(match, "B", "A"));
  // B's frames show that the signal and the press work, so A's silence comes from A's own state.
  EXPECT_GT(microphones["B"].FramesRead(), 0);
  EXPECT_FALSE(Hears(match, "A", "B")) << "...nor hears";
  EXPECT_FALSE(Voice(match, "A").pushToTalkButton->gameObject().activeSelf());

  // The next match asks again and finds the permission.
  match.On("A", [&] { match.controller("A")->LeaveServer(); });
  // The old controller has to be gone before A creates R2; otherwise InMatch could still be
  // answered by the match being left.
  ASSERT_TRUE(match.RunUntil([&] { return match.controller("A") == nullptr; }, 10));
  match.Create("A", "R2", Room("Murder", "House"));
  ASSERT_TRUE(match.RunUntil([&] { return match.InMatch("A"); }, 20));
  EXPECT_TRUE(Voice(match, "A").CommsActive());
}

TEST_F(VoiceMatch, ADeadPlayerOrASpectatorCannotStartTransmitting) {
  Start();
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"death", [&] { match.Kill("A"); }},
      {"spectating", [&] { match.On("A", [&] { match.controller("A")->SetActiveSpectator(true); }); }},
  };
  for (const auto& [way, happen] : ways) {
    // Gives A a playing character at the start of each round, so the death in the first case does
    // not carry over into the second. The button check after it confirms the starting point.
    match.On("A", [&] { match.controller("A")->CreatePlayer(1, false, -1); });
    EXPECT_TRUE(Voice(match, "A").pushToTalkButton->interactable()) << way;
    happen();
    EXPECT_FALSE(Voice(match, "A").pushToTalkButton->interactable()) << way;
    // Compares with a count taken here, so frames read earlier would not matter.
    const int framesBefore = microphones["A"].FramesRead();
    Press("A", true);
    match.RunFor(1);
    EXPECT_EQ(microphones["A"].FramesRead(), framesBefore) << way;
    EXPECT_FALSE(Hears(match, "B", "A")) << way;
    // Releases the talk so that the next case begins unpressed.
    Press("A", false);
  }
}

TEST_F(VoiceMatch, TheOwnTalkIsListedInMyColourButMarkedOnlyOverTheCharacterOthersSee) {
  Start();
  Press("A", true);
  match.RunFor(0.5);
  EXPECT_TRUE(Voice(match, "A").talkNow->gameObject().activeSelf());
  const std::string a = match.DisplayName("A");
  // One talk, two colours: A sees its own name in orange, while B sees the same name in white.
  EXPECT_EQ(ShownTalkers(Voice(match, "A")), std::vector<std::string>{TalkText(a, "#FF7F00")});
  EXPECT_EQ(ShownTalkers(Voice(match, "B")), std::vector<std::string>{TalkText(a, "#FFFFFF")});

  // Every character carries a marker; only B's copy of A shows it.
  const auto markerOver = [&](const std::string& viewer, const std::string& owner) {
    // Each device has its own copy of every character, so the search runs over the viewer's
    // players and matches them by the owner's actor number.
    for (auto* character : match.controller(viewer)->Players()) {
      if (character->OwnerActor() == match.actor(owner)) {
        return character->gameObject().GetComponent<TalkingHighlighter>()->highlighter->activeSelf();
      }
    }
    // Without this failure a missing character would return false and pass as a hidden marker.
    ADD_FAILURE() << viewer << " has no character of " << owner;
    return false;
  };
  EXPECT_FALSE(markerOver("A", "A"));
  EXPECT_TRUE(markerOver("B", "A"));
  EXPECT_FALSE(markerOver("B", "B"));

  Press("A", false);
  match.RunFor(1);
  EXPECT_FALSE(Voice(match, "A").talkNow->gameObject().activeSelf());
  EXPECT_TRUE(ShownTalkers(Voice(match, "B")).empty());
  EXPECT_FALSE(markerOver("B", "A"));
}

TEST_F(VoiceMatch, MutingSilencesOneKnownPlayerAndAnUnknownNameChangesNothing) {
  Start();
  auto& voice = Voice(match, "B");
  // Takes all flags in player order, so the comparison would also notice a wrong player being
  // muted.
  const auto mutedFlags = [&] {
    std::vector<bool> flags;
    for (const auto& player : voice.Comms()->Players()) flags.push_back(player.muted);
    return flags;
  };
  const auto before = mutedFlags();
  match.On("B", [&] { voice.MutePlayer("nobody", true); });
  EXPECT_EQ(mutedFlags(), before);
  match.On("B", [&] { voice.MutePlayer(match.DisplayName("A"), true); });
  EXPECT_TRUE(voice.Comms()->FindPlayer(match.actor("A"))->muted);
  // The volume is kept in the manager and also handed to the voice client, so both have to agree.
  match.On("B", [&] { voice.SetVolume(0.25f); });
  EXPECT_FLOAT_EQ(voice.currentVolume, 0.25f);
  EXPECT_FLOAT_EQ(voice.Comms()->RemoteVolume(), 0.25f);
}

// The talkers list on its own, on a bare device.
class TalkersList : public ::testing::Test {
 protected:
  // The device is made current by scope before this body runs. Register comes before the component
  // is added, and the root is set before the first talker needs a row.
  TalkersList() : scope(device) {
    VoiceManager::Register(device);
    voice = &device.CreateObject("GameController").AddComponent<VoiceManager>();
    voice->talkListRoot = &device.CreateObject("talkList").transform();
  }

  // Plays one frame of the list: clear first, then announce every current talker. Without the
  // clear, the talkers would be added to those of the previous frame.
  void Frame(const std::vector<std::string>& talkers) {
    voice->ClearSpeakersList();
    for (const auto& name : talkers) voice->ActiveSpeaker(name, voice->otherColor);
  }

  // Declared before scope, which is built from it and must be destroyed first.
  engine::Device device;
  engine::Device::Scope scope;
  VoiceManager* voice = nullptr;
};

TEST_F(TalkersList, ThreeTalkersAfterFiveHideTwoRowsAndDestroyNone) {
  Frame({"P1", "P2", "P3", "P4", "P5"});
  std::vector<engine::GameObject*> rows;
  for (auto& row : voice->talkList) rows.push_back(row.Get());
  // Rows go by position, not by name: P4 had the fourth row and now takes the first, P2 keeps the
  // second and P5 moves to the third.
  Frame({"P4", "P2", "P5"});
  ASSERT_EQ(voice->talkList.size(), 5u);
  // Comparing addresses shows that the same objects were used again and not replaced by equal
  // ones.
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(voice->talkList[i].Get(), rows[i]) << "row " << i;
  EXPECT_EQ(voice->count, 3);
  EXPECT_EQ(ShownTalkers(*voice), (std::vector<std::string>{TalkText("P4", "#FFFFFF"), TalkText("P2", "#FFFFFF"),
                                                            TalkText("P5", "#FFFFFF")}));
  EXPECT_FALSE(rows[3]->activeSelf());
  EXPECT_FALSE(rows[4]->activeSelf());
}

// Half of 255 is 127.5, which is cut to 127 and written 7F; rounding would give 80. The alpha of
// 0.3 leaves no trace in the text.
TEST_F(TalkersList, TheColourIsTruncatedUpperCaseHexWithoutAlpha) {
  voice->ClearSpeakersList();
  voice->ActiveSpeaker("Ann", glm::vec4(1.0f, 0.5f, 0.0f, 0.3f));
  EXPECT_EQ(RowText(*voice->talkList[0].Get()), "<size=43><b><color=#FF7F00>Ann</color></b></size>");
}

}  // namespace
}  // namespace tavro::game::testing
