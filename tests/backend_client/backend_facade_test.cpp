/*
 * Drives the static Backend facade the way a launcher does and checks which requests leave the
 * phone, which messages come back and what the cached state then reads. Each Phone talks to a
 * TestBackend, and Backend is called inside Phone::Do, which puts that phone's state behind the
 * static calls. An action is followed by StepUntil or Settle before its results are read, because
 * answers arrive later. MessageLog has to exist before the action whose messages it should record.
 * Request counts add up over a phone's life, so several tests compare them with an earlier count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/account/account_actions.h"
#include "game/account/backend.h"
#include "game/account/save_manager.h"
#include "game/account/settings.h"
#include "platform/engine/messages.h"
#include "test_support.h"

namespace tavro::test {
namespace {

using game::Backend;

// Messages of the after-login load, in the order they arrived.
class MessageLog {
 public:
  // The handlers capture this, so the log must stay at one address while they are subscribed.
  // Capturing name by value is enough, because it points to a string literal.
  explicit MessageLog(engine::Device& device) {
    for (const char* name : {"OnLoginComplete", "OnCompletePlayerInfoUpdate", "OnCompleteLoadInventory",
                             "OnLoadConsumedDeals", "OnUpdateFriendsList"}) {
      subscriptions_.push_back(device.messages().Subscribe(name, [this, name] { seen.emplace_back(name); }));
    }
  }
  bool Saw(const std::string& name) const { return std::find(seen.begin(), seen.end(), name) != seen.end(); }
  int Count(const std::string& name) const { return static_cast<int>(std::count(seen.begin(), seen.end(), name)); }

  std::vector<std::string> seen;

 private:
  // Declared after seen and therefore destroyed before it, so the subscriptions go first and the
  // vector their handlers append to goes last.
  std::vector<engine::Subscription> subscriptions_;
};

// Returns once the account info is cached and the remaining traffic has settled, so that later
// counts in a test do not pick up requests of the sign-up.
void SignUp(Phone& phone, const std::string& user) {
  phone.Do([&] { Backend::RegisterNewAccount(user, "password1", user + "@example.com"); });
  phone.StepUntil([] { return Backend::playerAccountInfo().has_value(); }, "the account after sign-up");
  phone.Settle();
}

// The cases sit on both sides of each limit: names of 4 to 15 characters and passwords of 7 to 34
// are sent, while 3, 16, 6 and 35 are not. An empty e-mail also stops the request, even with a
// valid name and password.
TEST(BackendFacadeTest, RegistrationOutsideTheBoundsSendsNothing) {
  TestBackend backend;
  Phone phone(backend, "A");
  struct Case {
    std::size_t userLength;
    std::size_t passLength;
    bool withEmail;
    bool sent;
  };
  const Case cases[] = {
      {3, 10, true, false}, {4, 10, true, true}, {15, 10, true, true}, {16, 10, true, false}, {8, 6, true, false},
      {8, 7, true, true},   {8, 34, true, true}, {8, 35, true, false}, {8, 10, false, false},
  };
  for (const auto& c : cases) {
    const std::string unique = UniqueName("u");
    // The 20 added characters make the text long enough for every case, so substr returns exactly
    // userLength characters. A plain cut of the unique name could come out too short for 16.
    const std::string user = (unique + std::string(20, 'x')).substr(0, c.userLength);
    // All cases share one phone, so only the difference from this count belongs to the current
    // case.
    const int before = phone.transport().Count("/v1/accounts");
    phone.Do([&] {
      Backend::RegisterNewAccount(user, std::string(c.passLength, 'p'), c.withEmail ? unique + "@example.com" : "");
    });
    phone.Settle();
    EXPECT_EQ(phone.transport().Count("/v1/accounts") - before, c.sent ? 1 : 0)
        << "name of " << c.userLength << ", password of " << c.passLength << ", e-mail " << c.withEmail;
  }
}

TEST(BackendFacadeTest, LoginWithAnEmptyFieldSendsNothingAndRaisesNothing) {
  TestBackend backend;
  Phone phone(backend, "A");
  int errors = 0;
  phone.Do([&] {
    // The subscription lasts only until the end of the lambda. Settle therefore runs inside it, so
    // that an error raised late would still be counted.
    auto watch = Backend::OnLoginError().Subscribe([&](int) { ++errors; });
    Backend::LoginWithUsername("", "x", true);
    Backend::LoginWithUsername("someone", "", true);
    phone.Settle();
  });
  EXPECT_EQ(phone.transport().Total(), 0);
  EXPECT_EQ(errors, 0);
}

// Zero gives a dash, and a part that is zero is left out, so 60 reads "1 h" without minutes.
// Division truncates toward zero: -61 splits into -1 hour and -1 minute, and both parts keep their
// sign.
TEST(BackendFacadeTest, PlayedTimeText) {
  const std::pair<int, const char*> cases[] = {
      {0, "-"}, {45, "45 m"}, {60, "1 h"}, {61, "1 h 1 m"}, {150, "2 h 30 m"}, {-61, "-1 h -1 m"}, {-5, "-5 m"},
  };
  for (const auto& [minutes, text] : cases) EXPECT_EQ(Backend::PlayedTimeToString(minutes), text) << minutes;
}

TEST(BackendFacadeTest, LevelAndProgressFromExperience) {
  engine::Device device;
  // Backend has only static calls here, so a device must be in scope for them to have state to
  // work on. No service or phone is needed, because the balances are written by hand.
  engine::Device::Scope scope(device);
  EXPECT_EQ(Backend::GetSC(), 0) << "balances read 0 before the first load";
  EXPECT_EQ(Backend::GetXP(), 0);
  struct Case {
    int xp;
    int level;
    float progress;
  };
  // A level takes 1000 points and progress is the remainder as a fraction. With 2500 points the
  // level is 2 and the progress 500 / 1000 = 0.5; at 1000 the progress starts again from 0.
  for (const Case c :
       {Case{0, 0, 0.0f}, Case{999, 0, 0.999f}, Case{1000, 1, 0.0f}, Case{2500, 2, 0.5f}, Case{2999, 2, 0.999f}}) {
    // Assigning the whole map drops any other balance, which is what makes the SC check below a
    // test of a missing key.
    Backend::currencies() = {{"XP", c.xp}};
    EXPECT_EQ(Backend::GetLevel(), c.level) << c.xp;
    EXPECT_FLOAT_EQ(Backend::GetNextLevel(), c.progress) << c.xp;
    EXPECT_EQ(Backend::GetSC(), 0) << "a balance missing from the map reads 0";
  }
}

TEST(BackendFacadeTest, SignUpLoadsTheAccountAfterAnnouncingTheLogin) {
  TestBackend backend;
  Phone phone(backend, "A");
  MessageLog messages(phone.device());
  const std::string user = UniqueName("hero");
  bool cacheEmptyAtLogin = false;
  // A handler of its own, because the state must be read at the moment the message is raised;
  // after SignUp returns the cache is already filled.
  auto atLogin = phone.device().messages().Subscribe("OnLoginComplete", [&] {
    cacheEmptyAtLogin = !Backend::playerAccountInfo() && Backend::Inventory().empty() && Backend::GetSC() == 0;
  });

  SignUp(phone, user);

  ASSERT_FALSE(messages.seen.empty());
  EXPECT_EQ(messages.seen.front(), "OnLoginComplete");
  EXPECT_TRUE(cacheEmptyAtLogin) << "the login is announced before any answer arrives";
  EXPECT_TRUE(messages.Saw("OnCompletePlayerInfoUpdate"));
  EXPECT_TRUE(messages.Saw("OnCompleteLoadInventory"));
  EXPECT_TRUE(messages.Saw("OnLoadConsumedDeals"));
  phone.Do([&] {
    EXPECT_TRUE(game::Settings::logged());
    EXPECT_EQ(game::SaveManager::GetUser(), user);
    EXPECT_EQ(Backend::GetUserName(), user);
    EXPECT_EQ(Backend::GetPlayerDisplayName(), user);
    EXPECT_EQ(Backend::GetPlayerId(), phone.client().PlayerId());
    EXPECT_TRUE(Backend::GetPlayerRegistrationDate().has_value());
    EXPECT_EQ(Backend::GetSC(), 500);
    // ASSERT guards the dereference on the next line. Inside a lambda it leaves only the lambda,
    // not the test.
    ASSERT_TRUE(Backend::GetStoreItem("starter_pack").has_value());
    EXPECT_EQ(Backend::GetStoreItem("starter_pack")->virtualCurrencyPrices.at("GC"), 99u);
    EXPECT_FALSE(Backend::GetStoreItem("no_such_item").has_value());
    EXPECT_FALSE(Backend::IsBoughtDeal("starter_pack"));
    ASSERT_EQ(Backend::deals().size(), 6u);
    EXPECT_EQ(Backend::deals()[4].GetDealType(), game::Deal::Type::youtube);
    ASSERT_TRUE(Backend::playedTime().has_value());
  });
}

// A listener waiting for the deals must hear about the load even when the title data has no deals
// entry. The list goes from six deals to none, which also shows that old deals are not kept.
TEST(BackendFacadeTest, DealsAbsentFromTitleDataStillAnnounceTheLoad) {
  TestBackend backend;
  Phone phone(backend, "A");
  SignUp(phone, UniqueName("dealer"));
  phone.Do([] { ASSERT_EQ(Backend::deals().size(), 6u); });

  backend.SetTitleData(R"({"Version": "1.5"})");
  // Created after the sign-up, which raises the same message; an earlier log would end the wait
  // before the reload had answered.
  MessageLog messages(phone.device());
  phone.Do([] { Backend::LoadDealsList(); });
  phone.StepUntil([&] { return messages.Saw("OnLoadConsumedDeals"); }, "the deals message");
  phone.Do([] { EXPECT_TRUE(Backend::deals().empty()); });
}

TEST(BackendFacadeTest, PlayedMinutesCountLocallyOnlyForLoadedModes) {
  TestBackend backend;
  Phone phone(backend, "A");
  SignUp(phone, UniqueName("player"));
  std::string playerId;
  phone.Do([&] { playerId = Backend::GetPlayerId(); });
  const auto addMinute = [&] {
    // The backend is told of the player's presence in the mode before each minute is reported, and
    // the request count shows that one call goes out each time.
    backend.RecordPresence(playerId, "Murder", 60);
    const int before = phone.transport().Count("/v1/functions/AddPlayedTime");
    phone.Do([] { Backend::AddPlayedTime("Murder"); });
    phone.Settle();
    EXPECT_EQ(phone.transport().Count("/v1/functions/AddPlayedTime") - before, 1);
  };

  // The first minute creates the key on the server; the cache did not hold it.
  addMinute();
  phone.Do([] {
    EXPECT_EQ(Backend::playedTime()->count("MurderTime"), 0u);
    EXPECT_EQ(Backend::GetPlayedTime("Murder"), 0);
    Backend::LoadPlayedTime();
  });
  phone.Settle();
  phone.Do([] { EXPECT_EQ(Backend::GetPlayedTime("Murder"), 1); });

  // No load follows this minute, so the 2 can only come from the cached "1" being raised on the
  // phone. The cache keeps minutes as text, and a mode without a key reads 0.
  addMinute();
  phone.Do([] {
    EXPECT_EQ(Backend::playedTime()->at("MurderTime"), "2");
    EXPECT_EQ(Backend::GetPlayedTime("Murder"), 2);
    EXPECT_EQ(Backend::GetPlayedTime("HideAndSeek"), 0);
  });
}

// Covers a whole friendship: Alice asks, Bob accepts, and then a request to an unknown player
// fails. Each phone has its own device and transport, so their caches and counts stay apart.
TEST(BackendFacadeTest, FriendshipRequestReloadsTheListOnceAfterTheOtherEntry) {
  TestBackend backend;
  Phone alice(backend, "A");
  Phone bob(backend, "B");
  SignUp(alice, UniqueName("alice"));
  SignUp(bob, UniqueName("bob"));
  const std::string aliceId = alice.client().PlayerId();
  const std::string bobId = bob.client().PlayerId();

  MessageLog aliceMessages(alice.device());
  int errors = 0;
  alice.Do([&] {
    auto watch = Backend::OnFriendRequestError().Subscribe([&] { ++errors; });
    Backend::SendFriendshipRequest(bobId);
    alice.Settle();
  });
  EXPECT_EQ(errors, 0);
  // One request writes two entries, but the friend list is fetched only once. The counts cover the
  // phone's whole life, so they also show that sign-up itself does not fetch friends.
  EXPECT_EQ(alice.transport().Count("/v1/functions/SetFriendStatus"), 2);
  EXPECT_EQ(alice.transport().Count("/v1/players/me/friends"), 1);
  EXPECT_EQ(aliceMessages.Count("OnUpdateFriendsList"), 1);
  alice.Do([&] {
    EXPECT_TRUE(Backend::IsRequestSent(bobId));
    EXPECT_EQ(Backend::GetStatus(Backend::friends().at(0).tags.at(0)), Backend::Status::requested);
  });

  // Bob loads the list himself before checking it; the request from Alice is read from the service
  // here.
  bob.Do([] { Backend::LoadFriends(); });
  bob.Settle();
  bob.Do([&] {
    EXPECT_TRUE(Backend::IsRequestReceived(aliceId));
    EXPECT_EQ(Backend::GetRequestsCount(), 1);
    Backend::SendFriendshipResponse(aliceId, true);
  });
  bob.Settle();
  bob.Do([&] {
    EXPECT_TRUE(Backend::IsFriend(aliceId));
    EXPECT_EQ(Backend::GetFriendsCount(), 1);
    // The reference points to a list that the next call fills again, so a caller that needs the
    // names for longer must copy them.
    auto& names = Backend::GetFriendsNames();
    EXPECT_EQ(&Backend::GetFriendsNames(), &names) << "one shared list, refilled";
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(Backend::GetFriendPlayfabId(names[0]), aliceId);
  });

  // A request to nobody: both calls are refused, nothing is reloaded.
  const int reloads = alice.transport().Count("/v1/players/me/friends");
  alice.Do([&] {
    auto watch = Backend::OnFriendRequestError().Subscribe([&] { ++errors; });
    Backend::SendFriendshipRequest("no-such-player");
    alice.Settle();
  });
  // At least one rather than exactly one, since each of the two refused calls may report its own
  // error.
  EXPECT_GE(errors, 1);
  EXPECT_EQ(alice.transport().Count("/v1/players/me/friends"), reloads);
}

// The backend outlives both phones, so the second one finds the name taken. Both try to register,
// hence one accounts request each; only the second goes on to a sessions request.
TEST(BackendFacadeTest, ScriptedSignInRegistersOnceThenSignsIn) {
  TestBackend backend;
  const std::string user = UniqueName("bot");
  for (const char* name : {"first", "second"}) {
    Phone phone(backend, name);
    game::SignInOnDevice(phone.device(), user, "password1", user + "@example.com");
    phone.StepUntil([] { return Backend::playerAccountInfo().has_value(); }, "the scripted sign-in");
    phone.Do([&] { EXPECT_EQ(Backend::GetUserName(), user) << name; });
    EXPECT_EQ(phone.transport().Count("/v1/accounts"), 1) << name;
    EXPECT_EQ(phone.transport().Count("/v1/sessions"), std::string(name) == "second" ? 1 : 0) << name;
  }
}

// Matching is exact and case-sensitive: "Friend" gives none although "friend" is known. The text
// "2" stands for requested, while an unknown number or an empty text falls back to none.
TEST(BackendFacadeTest, StatusFromText) {
  const std::pair<const char*, Backend::Status> cases[] = {
      {"friend", Backend::Status::friend_}, {"request", Backend::Status::request},
      {"2", Backend::Status::requested},    {"subscriber", Backend::Status::subscriber},
      {"", Backend::Status::none},          {"7", Backend::Status::none},
      {"Friend", Backend::Status::none},
  };
  for (const auto& [text, status] : cases) EXPECT_EQ(Backend::GetStatus(text), status) << text;
}

}  // namespace
}  // namespace tavro::test
