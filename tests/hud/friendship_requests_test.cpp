/*
 * Plays friend requests between three players in one room and checks the pop-up, the pending lists
 * and the backend's tags on both sides. Ask sends a request as one player, Press answers it as
 * another, and TagOf reads what the backend stored. Each step runs inside match.On, which makes
 * that player's device the current one for the static Backend calls. Messages and answers need
 * simulated time, so RunFor separates an action from its checks.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/account/backend.h"
#include "game/hud/friendship_controller.h"
#include "game/hud/friendship_ui.h"
#include "game/hud/hud_frame.h"
#include "game/match/game_controller.h"
#include "game/match/network_view.h"
#include "platform/engine/device.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "tests/match/match_fixture.h"

namespace tavro::game::testing {
namespace {

class FriendRequestsInAMatch : public ::testing::Test {
 protected:
  FriendRequestsInAMatch() : match(WaitingMurder()) {
    match.Gather("R1", Room("Murder", "House"), {"A", "B", "C"});
    match.RunFor(1.0);
  }

  FriendshipController& Friendship(const std::string& name) {
    // The lookup works on the current device, so it happens inside On and the pointer is carried
    // out. A missing controller throws because gtest's fatal assertions cannot be used in a
    // function that returns a value.
    FriendshipController* controller = nullptr;
    match.On(name, [&] { controller = FindHudController<FriendshipController>(); });
    if (controller == nullptr) throw std::runtime_error(name + " has no friendship controller");
    return *controller;
  }
  std::string IdOf(const std::string& name) {
    std::string id;
    match.On(name, [&] { id = Backend::GetPlayerId(); });
    return id;
  }
  // `from` asks `to` as the player list's friend button does.
  void Ask(const std::string& from, const std::string& to) {
    match.On(from, [&] {
      // Friendship and IdOf call On again for the same player, so these calls nest.
      Friendship(from).SendFriendshipRequest(match.DisplayName(from), match.DisplayName(to), IdOf(from));
    });
    match.RunFor(0.5);
  }
  // Returns the button's own answer, so a test can tell a press that was taken from one that was
  // not.
  bool Press(const std::string& name, engine::Button* button) {
    bool taken = false;
    match.On(name, [&] { taken = button->Press(); });
    return taken;
  }
  // The backend's status tag of `of`'s entry for `other`, after reloading `of`'s friends.
  std::string TagOf(const std::string& of, const std::string& other) {
    // The friends list is a local copy of the backend's data; without the reload and the wait the
    // loop could read stale entries.
    match.On(of, [] { Backend::LoadFriends(); });
    match.RunFor(0.5);
    // "none" covers both a missing entry and an entry without tags. When there are several tags,
    // the first one counts.
    std::string tag = "none";
    // Taken before switching to `of`, because IdOf has to run as the other player.
    const std::string otherId = IdOf(other);
    match.On(of, [&] {
      for (const auto& entry : Backend::friends()) {
        if (entry.friendPlayerId == otherId && !entry.tags.empty()) tag = entry.tags.front();
      }
    });
    return tag;
  }

  MatchFixture match;
};

TEST_F(FriendRequestsInAMatch, AcceptedRequestMakesBothFriendsAndClearsBothSides) {
  Ask("A", "B");
  FriendshipController& a = Friendship("A");
  FriendshipController& b = Friendship("B");
  EXPECT_TRUE(a.IsSentRequest(match.DisplayName("B")));
  EXPECT_FALSE(a.IsSentRequest(match.DisplayName("C")));
  ASSERT_TRUE(b.friendshipUI->IsShown());
  EXPECT_EQ(b.friendshipUI->friendRequestCount->text(), "FRIENDSHIP [1]");
  EXPECT_EQ(b.friendshipUI->friendRequestNameInfo->text(), match.DisplayName("A") + " wants to be your friend");
  EXPECT_FALSE(Friendship("C").friendshipUI->IsShown()) << "only the named player sees the request";
  EXPECT_EQ(TagOf("A", "B"), "requested") << "the requester stored its own request";

  ASSERT_TRUE(Press("B", b.friendshipUI->accept.Get()));
  // The answer is delayed: the pop-up must still be up 2.5 s after the press and gone by 3.5 s.
  // The other tests wait at least 3.5 s for the same reason.
  match.RunFor(2.5);
  EXPECT_TRUE(b.friendshipUI->IsShown()) << "the pop-up waits for the room to hear the answer";
  match.RunFor(1.0);
  EXPECT_FALSE(b.friendshipUI->IsShown());
  EXPECT_TRUE(b.receivedFriendshipRequestNameList.empty());
  EXPECT_FALSE(a.IsSentRequest(match.DisplayName("B")));
  EXPECT_EQ(TagOf("A", "B"), "friend");
  EXPECT_EQ(TagOf("B", "A"), "friend");
}

TEST_F(FriendRequestsInAMatch, DeclinedRequestLeavesNoEntryAndTwoRequestsAreShownInTurn) {
  Ask("A", "B");
  Ask("C", "B");
  FriendshipController& b = Friendship("B");
  EXPECT_EQ(b.friendshipUI->friendRequestCount->text(), "FRIENDSHIP [2]");
  EXPECT_EQ(b.nowRequestFriendshipName, match.DisplayName("C")) << "the later request is shown";

  // The decline goes to C, whose request is on display. A's older request then takes its place and
  // the count drops from 2 to 1.
  ASSERT_TRUE(Press("B", b.friendshipUI->decline.Get()));
  match.RunFor(3.5);
  ASSERT_TRUE(b.friendshipUI->IsShown());
  EXPECT_EQ(b.nowRequestFriendshipName, match.DisplayName("A"));
  EXPECT_EQ(b.friendshipUI->friendRequestCount->text(), "FRIENDSHIP [1]");
  EXPECT_FALSE(Friendship("C").IsSentRequest(match.DisplayName("B")));
  EXPECT_EQ(TagOf("C", "B"), "none");
  EXPECT_EQ(TagOf("B", "C"), "none");

  // Closing hides the pop-up and keeps the request.
  ASSERT_TRUE(Press("B", b.friendshipUI->close.Get()));
  EXPECT_FALSE(b.friendshipUI->IsShown());
  EXPECT_EQ(b.receivedFriendshipRequestIdsList, std::vector<std::string>{IdOf("A")});
}

TEST_F(FriendRequestsInAMatch, AnswerNamesTheRequestShownAtThePressEvenWhenANewerOneArrives) {
  Ask("A", "B");
  FriendshipController& b = Friendship("B");
  ASSERT_TRUE(Press("B", b.friendshipUI->accept.Get()));
  match.RunFor(0.5);
  // The button takes the second tap, so it is the controller that must keep it from becoming a
  // second answer.
  EXPECT_TRUE(Press("B", b.friendshipUI->accept.Get())) << "a second tap on the same request";
  // C's request replaces A's on the pop-up while the answer to A is still waiting, so the answer
  // has to remember whom it was for and not read the displayed name when it goes out.
  Ask("C", "B");
  EXPECT_EQ(b.nowRequestFriendshipName, match.DisplayName("C"));
  // With the 0.5 s inside Ask this is 4.0 s after the first tap and 3.5 s after the second, long
  // enough for a second answer to have shown up.
  match.RunFor(3.0);

  // Counted on A's device, where the answer arrives.
  EXPECT_EQ(match.CountEvents("A", "rpc", "method", "PhotonFriendshipRequestAnswer"), 1)
      << "one answer however often it was tapped";
  EXPECT_FALSE(Friendship("A").IsSentRequest(match.DisplayName("B")));
  EXPECT_EQ(TagOf("A", "B"), "friend");
  EXPECT_TRUE(Friendship("C").IsSentRequest(match.DisplayName("B"))) << "C was never answered";
  EXPECT_EQ(TagOf("C", "B"), "requested");
  ASSERT_TRUE(b.friendshipUI->IsShown());
  EXPECT_EQ(b.nowRequestFriendshipName, match.DisplayName("C"));
  EXPECT_EQ(b.receivedFriendshipRequestIdsList, std::vector<std::string>{IdOf("C")});
  EXPECT_EQ(b.friendshipUI->friendRequestCount->text(), "FRIENDSHIP [1]");
}

TEST_F(FriendRequestsInAMatch, CallsInAnotherPlayersNameChangeNothing) {
  const std::string a = match.DisplayName("A");
  const std::string b = match.DisplayName("B");
  // C asks B in A's name.
  match.On("C", [&] {
    // The arguments are the requester's name and id and the name of the player asked. They are
    // well formed, so B can only refuse the call by noticing that it came from C.
    match.controller("C")->View().Rpc("PhotonSendFriendshipRequest", realtime::RpcTarget::Others, {a, IdOf("A"), b});
  });
  match.RunFor(0.5);
  EXPECT_FALSE(Friendship("B").friendshipUI->IsShown());
  EXPECT_TRUE(Friendship("B").receivedFriendshipRequestIdsList.empty());

  // A really asks; C answers in B's name.
  Ask("A", "B");
  match.On("C", [&] {
    // The arguments name the requester, then the answering player, then the verdict. A must go on
    // waiting and B must keep its pop-up, since B has not answered.
    match.controller("C")->View().Rpc("PhotonFriendshipRequestAnswer", realtime::RpcTarget::Others,
                                      {a, IdOf("A"), IdOf("B"), b, true});
  });
  match.RunFor(0.5);
  EXPECT_TRUE(Friendship("A").IsSentRequest(b));
  EXPECT_TRUE(Friendship("B").friendshipUI->IsShown());

  // Nor may a receiver store a request the other player never made.
  const std::string cId = IdOf("C");
  int refused = 0;
  // Held outside the lambda so that the subscription lasts through RunFor. It is declared after
  // `refused`, so it is destroyed before the counter its callback refers to.
  engine::Subscription errors;
  match.On("B", [&] {
    errors = Backend::OnFriendRequestError().Subscribe([&refused] { ++refused; });
    Backend::GetRuntimeFriendshipRequest(cId);
  });
  match.RunFor(0.5);
  // The single call above is expected to raise the error event twice, and neither player may end
  // up with an entry.
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(TagOf("B", "C"), "none");
  EXPECT_EQ(TagOf("C", "B"), "none");
}

}  // namespace
}  // namespace tavro::game::testing
