/*
 * Follows votes to remove a player from the start, through casting and the master's count, to the
 * verdict on every device. Most tests gather a chat room, start a vote on one device, let
 * simulated time pass and then compare the copies of the vote held by the others. Actor numbers
 * identify voters and subjects. A vote closes when its time is over, or five seconds after the
 * last outstanding voter has voted or left, so the waits are chosen to tell these two endings
 * apart. Some tests send raw calls to check what receivers refuse.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/account/cool_extension.h"
#include "game/lobby/servers_list.h"
#include "game/match/game_controller.h"
#include "game/match/main_settings.h"
#include "game/match/network_view.h"
#include "game/match/voting_controller.h"
#include "match_fixture.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_query.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game::testing {
namespace {

using namespace std::chrono_literals;

// Keep this well above the five seconds that follow a complete vote. Several tests wait up to 7 s
// for the early end, and a shorter voting time would let a plain timeout pass for it.
constexpr int kVotingTime = 12;

// Players chatting in one room "R1", with votes open kVotingTime seconds.
class Voting : public ::testing::Test {
 protected:
  Voting() : match(MatchOptions([](MatchContent& content) { content.mainSettings.votingTime = kVotingTime; })) {}

  void Gather(const std::vector<std::string>& names) {
    match.Gather("R1", Room("JustChatting", "Plaza"), names);
    match.RunFor(1.0);
  }

  // Throws with the device's name when there is no match, so the test fails with a reason. Do not
  // call it for a player who has already been removed.
  VotingController& Vote(const std::string& dev) {
    GameController* controller = match.controller(dev);
    VotingController* voting = controller != nullptr ? controller->Voting() : nullptr;
    if (voting == nullptr) throw std::runtime_error(dev + " is in no match with a vote");
    return *voting;
  }

  void StartAgainst(const std::string& starter, const std::string& subject) {
    match.On(starter, [&] { Vote(starter).TryStartVote(match.actor(subject)); });
  }

  void Cast(const std::string& dev, bool yes) {
    match.On(dev, [&] { Vote(dev).Vote(yes); });
  }

  // A call sent straight from a device's match controller view, as a modified client could.
  void SendRaw(const std::string& dev, const std::string& method, realtime::RpcArgs args) {
    // Goes out through the client directly, so no check in the sender's VotingController applies
    // and the receivers alone decide. Arguments must be in the order the named method expects.
    match.client(dev).Rpc(kGameControllerViewId, method, realtime::RpcTarget::All, std::move(args));
  }

  // Reports only the first verdict a device received, or nothing if none came. A test with two
  // votes in a row has to watch isVoting for the second.
  std::optional<double> EndVoteTime(const std::string& dev) const {
    return match.FirstEvent(dev, "rpc", "method", "PhotonEndVote");
  }

  std::string RemovedLine(const std::string& subject) const {
    return "<size=45><b><color=#E34F2D>" + match.DisplayName(subject) + " removed from server</color></b></size>";
  }

  MatchFixture match;
};

TEST(VoteVerdict, YesWinsWhenMoreThanHalfOfTheVotesCastAreYes) {
  struct Case {
    int yes;
    int no;
    bool passes;
  };
  const std::vector<Case> cases = {{1, 0, true},  {2, 2, false}, {3, 1, true}, {2, 1, true},
                                   {1, 1, false}, {0, 1, false}, {3, 2, true}, {2, 3, false}};
  for (const Case& c : cases) {
    // Needs no device or match, as the verdict depends on the votes map alone.
    VotingController voting;
    int actor = 1;
    // One counter numbers both groups, so no vote overwrites another. For 2 yes and 3 no the keys
    // are 1 to 5, and 2 of 5 is not more than half.
    for (int i = 0; i < c.yes; ++i) voting.votes[actor++] = true;
    for (int i = 0; i < c.no; ++i) voting.votes[actor++] = false;
    EXPECT_EQ(voting.Result(), c.passes) << c.yes << " yes, " << c.no << " no";
  }
}

TEST_F(Voting, StarterAloneRemovesTheSubjectWhenTheTimeIsOver) {
  Gather({"A", "B", "C"});
  const double started = match.Now();
  StartAgainst("A", "B");
  match.RunFor(0.5);
  for (const std::string dev : {"A", "B", "C"}) {
    EXPECT_TRUE(Vote(dev).isVoting) << dev;
    EXPECT_TRUE(engine::WidgetActive(engine::FindWidget(match.device(dev).world(), "votePanel"))) << dev;
    // The starter's yes is counted with the start itself; nobody has cast a vote yet.
    EXPECT_EQ(Vote(dev).VotesCount(true), 1) << dev;
  }
  EXPECT_EQ(engine::FindWidget<engine::Text>(match.device("C").world(), "voteSubject")->text(),
            "Remove player \n<b>" + match.DisplayName("B") + "</b>");
  EXPECT_EQ(engine::FindWidget<engine::Text>(match.device("C").world(), "voteBy")->text(),
            "Vote by : " + match.DisplayName("A"));

  // B and C never vote, so the vote stays open for its full 12 s; 2 s are added for the removal to
  // arrive. The single yes is then 1 of 1.
  ASSERT_TRUE(match.RunUntil([&] { return !match.client("B").InRoom(); }, kVotingTime + 2));
  const auto ended = EndVoteTime("C");
  ASSERT_TRUE(ended);
  EXPECT_NEAR(*ended - started, kVotingTime, 0.5);
  // The room is remembered on the removed player's own device, so the question is asked there.
  match.On("B", [] { EXPECT_TRUE(CoolExtension::IsCool("R1")); });
  match.RunFor(0.5);
  // B is left out because it is no longer in the room.
  for (const std::string dev : {"A", "C"}) {
    EXPECT_TRUE(match.Saw(dev, "status", {{"text", RemovedLine("B")}})) << match.Dump(dev);
    EXPECT_FALSE(Vote(dev).isVoting);
    EXPECT_FALSE(engine::WidgetActive(engine::FindWidget(match.device(dev).world(), "votePanel")));
  }
}

TEST_F(Voting, EveryoneHavingVotedCountsFiveSecondsLaterAndTheSubjectsVoteCounts) {
  Gather({"A", "B", "C"});
  StartAgainst("A", "B");
  match.RunFor(0.5);
  Cast("B", false);
  match.RunFor(0.5);
  Cast("C", false);
  match.RunFor(0.5);
  const double complete = match.Now();
  // About 1.5 s have passed, so the limit falls near 8.5 s, before the 12 s are over. Success
  // therefore means the early count took place.
  ASSERT_TRUE(match.RunUntil([&] { return EndVoteTime("A").has_value(); }, 7));
  EXPECT_NEAR(*EndVoteTime("A") - complete, 5.0, 0.5);
  match.RunFor(1);
  // One yes against two no keeps B in. B's own vote was needed to complete the count.
  EXPECT_TRUE(match.client("B").InRoom());
  EXPECT_FALSE(match.Saw("A", "status", {{"text", RemovedLine("B")}}));
  EXPECT_FALSE(Vote("C").isVoting);
}

TEST_F(Voting, SubjectVotingNoAgainstTheStarterAloneKeepsThemIn) {
  Gather({"A", "B", "C"});
  StartAgainst("A", "B");
  match.RunFor(0.5);
  Cast("B", false);  // one yes, one no: 1 is not more than 1
  // C has not voted, so no early count happens and the full time must pass. C's silence counts for
  // neither side.
  match.RunFor(kVotingTime + 1);
  EXPECT_TRUE(EndVoteTime("C"));
  EXPECT_TRUE(match.client("B").InRoom());
}

TEST_F(Voting, VoterLeavingCompletesTheVote) {
  Gather({"A", "B", "C"});
  StartAgainst("A", "B");
  match.RunFor(0.5);
  Cast("C", true);
  match.RunFor(0.5);
  // A and C have voted yes, so B is the only voter missing, and leaving completes the vote.
  match.On("B", [&] { match.controller("B")->LeaveServer(); });
  const double left = match.Now();
  ASSERT_TRUE(match.RunUntil([&] { return EndVoteTime("C").has_value(); }, 7));
  // Five seconds plus a margin of one. Running out of time would take about 11 s from here.
  EXPECT_LT(*EndVoteTime("C") - left, 6.0);
  match.RunFor(0.5);
  // The verdict is still announced although its subject has already left.
  EXPECT_TRUE(match.Saw("C", "status", {{"text", RemovedLine("B")}}));
}

TEST_F(Voting, MasterLeavingBeforeTheCountLeavesItToTheNewMaster) {
  Gather({"A", "B", "C", "D"});
  StartAgainst("A", "C");
  match.RunFor(0.5);
  Cast("B", true);
  match.RunFor(0.5);
  match.On("A", [&] { match.controller("A")->LeaveServer(); });
  // B must have become master before the wait begins, since the count now falls to B.
  ASSERT_TRUE(match.RunUntil([&] { return match.client("B").IsMasterClient(); }, 3));
  // The starter's yes left with the starter; B's yes alone decides.
  ASSERT_TRUE(match.RunUntil([&] { return !match.client("C").InRoom(); }, kVotingTime + 2));
  // The loop passes if D saw no verdict at all; C's removal is what shows that one was given. Here
  // only its sender is checked.
  for (const auto& event : match.Events("D", "rpc")) {
    if (event.fields["method"] == "PhotonEndVote") {
      EXPECT_EQ(event.fields["from"], match.actor("B"));
    }
  }
  match.RunFor(0.5);
  EXPECT_TRUE(match.Saw("D", "status", {{"text", RemovedLine("C")}}));
}

TEST_F(Voting, SecondStartAndLateJoinersVoteAreIgnored) {
  Gather({"A", "B", "C"});
  StartAgainst("A", "B");
  match.RunFor(0.5);
  // Names C as the new subject while the vote against B is open. Had it been accepted, subject
  // would change below.
  SendRaw("C", "PhotonStartVote", {0, match.actor("A"), match.actor("C")});
  match.AddDevice("D");
  match.Join("D", "R1");
  // The join may take up to 5 s, so the checks come at about 8 s at the latest, with the first
  // vote still open.
  ASSERT_TRUE(match.RunUntil([&] { return match.InMatch("D"); }, 5));
  match.RunFor(1);
  // Tried in two ways: this call skips D's own state and must be refused by the others, while the
  // next one is stopped on D itself.
  SendRaw("D", "PhotonVote", {true, match.actor("D")});
  match.On("D", [&] { Vote("D").Vote(true); });  // D saw no vote open
  match.RunFor(1);
  for (const std::string dev : {"A", "B", "C"}) {
    EXPECT_EQ(Vote(dev).subject, match.actor("B")) << dev;
    EXPECT_EQ(Vote(dev).whoStartVote, match.actor("A")) << dev;
    EXPECT_FALSE(Vote(dev).CanVote(match.actor("D"))) << dev;
    // The one vote is the starter's yes; D's was added nowhere.
    EXPECT_EQ(Vote(dev).votes.size(), 1u) << dev;
  }
  EXPECT_FALSE(Vote("D").isVoting);
}

TEST_F(Voting, ForgedVerdictsAndVotesInAnothersNameChangeNothing) {
  Gather({"A", "B", "C"});
  StartAgainst("A", "B");
  match.RunFor(0.5);
  SendRaw("C", "PhotonEndVote", {true});                  // C is not the master
  SendRaw("C", "PhotonVote", {false, match.actor("A")});  // C votes in A's name
  SendRaw("C", "PhotonVote", {true, match.actor("B")});   // and in B's
  SendRaw("C", "PhotonStartVote", {0, match.actor("A"), match.actor("B")});
  match.RunFor(1);
  for (const std::string dev : {"A", "B", "C"}) {
    EXPECT_TRUE(Vote(dev).isVoting) << dev;
    // Comparing the whole map covers both forgeries: A's yes was not turned into a no, and no
    // entry for B appeared.
    EXPECT_EQ(Vote(dev).votes, (std::map<int, bool>{{match.actor("A"), true}})) << dev;
  }
  EXPECT_TRUE(match.client("B").InRoom());
  EXPECT_FALSE(match.Saw("A", "status", {{"text", RemovedLine("B")}}));
}

TEST_F(Voting, CountOfAnEarlierVoteDoesNotEndTheNextOne) {
  Gather({"A", "B", "C"});
  StartAgainst("A", "B");
  match.RunFor(0.5);
  // With A's yes from the start, these two votes complete the count at 1 of 3, which is rejected.
  Cast("B", false);
  Cast("C", false);
  ASSERT_TRUE(match.RunUntil([&] { return !Vote("C").isVoting; }, 7));  // rejected 5 s after completion
  // Roughly 5.5 s after the first start. The 0.5 s and 6 s that follow lead to about 12 s, when
  // the first vote would have timed out.
  const double second = match.Now();
  StartAgainst("C", "B");
  match.RunFor(0.5);
  // The first vote's own time runs out now; only the second vote's ends it.
  match.RunFor(kVotingTime - 6.0);
  EXPECT_TRUE(Vote("A").isVoting);
  // The second vote ends near 17.5 s, about 5.5 s from here, so 7 s are enough.
  ASSERT_TRUE(match.RunUntil([&] { return !Vote("A").isVoting; }, 7));
  EXPECT_NEAR(match.Now() - second, kVotingTime, 0.5);
}

TEST_F(Voting, MenuStartsAVoteFromTheCandidateListAndDimsTheChoicesWhileItRuns) {
  Gather({"A", "B", "C"});
  // The index chooses among widgets that share a name, as the rows of the vote list do. The ASSERT
  // leaves only the inner lambda, so a failed press is recorded and the test carries on.
  const auto press = [&](const std::string& dev, std::string_view name, std::size_t index = 0) {
    match.On(dev,
             [&] { ASSERT_TRUE(engine::PressWidget(engine::FindWidget(match.device(dev).world(), name, index))); });
  };
  press("A", "openMenuButton");
  press("A", "voteMenuButton");
  press("A", "removePlayerButton");
  ASSERT_EQ(Vote("A").voteList.size(), 2u);  // everyone but A
  // The candidates are B and C, and index 1 picks C, as the subject seen on B confirms.
  press("A", "voteList", 1);
  match.RunFor(0.5);
  EXPECT_FALSE(engine::WidgetActive(engine::FindWidget(match.device("A").world(), "menuPanel")));
  EXPECT_EQ(Vote("B").subject, match.actor("C"));
  EXPECT_TRUE(engine::WidgetActive(engine::FindWidget(match.device("A").world(), "myYesVote")));

  press("B", "openMenuButton");
  EXPECT_FALSE(engine::WidgetInteractable(engine::FindWidget(match.device("B").world(), "voteMenuButton")));
  // The menu button is disabled while a vote runs, so the panel is opened by a direct call to look
  // at its dimmed choices.
  match.On("B", [&] { Vote("B").ActiveVotePanel(); });
  const auto* variants = engine::FindWidget<engine::CanvasGroup>(match.device("B").world(), "voteVariants");
  ASSERT_NE(variants, nullptr);
  EXPECT_FLOAT_EQ(variants->alpha(), VotingController::kDimmedAlpha);
  EXPECT_FALSE(variants->interactable());
  press("B", "yes");
  match.RunFor(0.5);
  // The starter's yes and B's make two.
  EXPECT_EQ(Vote("A").VotesCount(true), 2);
  EXPECT_EQ(engine::FindWidget<engine::Text>(match.device("C").world(), "yesCount")->text(), "2");
}

TEST_F(Voting, RemovedPlayersBrowserHidesTheRoomUntilTheNextMonth) {
  Gather({"A", "B"});
  // The date is set before the removal so that the room is stored under March, on its last day.
  match.On("B", [] { CoolExtension::SetToday(std::chrono::sys_days{2026y / std::chrono::March / 31}); });
  StartAgainst("A", "B");
  // Only A's yes is counted, so the full voting time passes before B is sent back to the launcher.
  ASSERT_TRUE(match.RunUntil([&] { return match.device("B").ActiveSceneName() == "Launcher"; }, kVotingTime + 3));
  match.RunFor(3);
  auto& browser = *match.device("B").world().FindObjectOfType<ServersList>(true);
  // Refreshes the list on every call, since a changed date shows only after UpdateList has
  // filtered the rooms again. The answer is carried out of On through found.
  const auto listed = [&] {
    bool found = false;
    match.On("B", [&] {
      browser.UpdateList();
      for (const auto& room : browser.AllServers) found = found || room.name == "R1";
    });
    return found;
  };
  // Selects the mode R1 was created in, so that its absence from the list is not due to another
  // mode being shown.
  match.On("B", [&] {
    const GameSettings* chatting = MainSettings::Of(match.device("B"))->FindGameMode("JustChatting").get();
    match.device("B").messages().Send("SelectGame", chatting);
  });
  EXPECT_FALSE(listed());
  match.On("B", [] { CoolExtension::SetToday(std::chrono::sys_days{2026y / std::chrono::April / 1}); });
  // Also proves that R1 still exists and can be listed, which gives the two negative checks their
  // meaning.
  EXPECT_TRUE(listed());
  // Any day in March hides the room again, even one before the removal, because the month decides
  // and not the number of days passed.
  match.On("B", [] { CoolExtension::SetToday(std::chrono::sys_days{2026y / std::chrono::March / 1}); });
  EXPECT_FALSE(listed());  // the month's list stays stored
}

}  // namespace
}  // namespace tavro::game::testing
