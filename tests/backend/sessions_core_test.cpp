// Expiry, lockout, rate limits and the password-hash queue, on an in-process
// service with a clock the test moves.
#include <latch>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "backend_test_support.h"

namespace tavro::backendtest {
namespace {

constexpr std::int64_t kSessionStart = 1'700'000'000'000;

// Fixture that runs the service inside the test process. SetUp creates only the database, so each
// test can adjust the settings before it calls Start. Time passes for the service only when the
// test advances the clock.
class SessionsCore : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A skip in the base SetUp ends only that function, so it has to be checked here before a
    // database is created for an engine that is not to be tested.
    if (IsSkipped()) return;
    db_ = std::make_unique<TestDatabase>(GetParam());
  }
  void Start(backendsvc::BackendSettings settings = FastSettings()) {
    // The service shares this clock object with the fixture, which is how advancing it in a test
    // reaches the service.
    service_ = StartInProcess(*db_, settings, clock_);
    // The client is built on the current service, so it has to be replaced whenever the service
    // is.
    api_ = std::make_unique<InProcessApiClient>(*service_);
  }
  ApiResult Login(const std::string& username, const std::string& password) {
    return api_->Post("/v1/sessions", {{"username", username}, {"password", password}});
  }

  // A fixed start keeps the results independent of the real time. Members are destroyed in reverse
  // order: the client goes before the service it refers to, and the service before its database.
  std::shared_ptr<backendsvc::ManualClock> clock_ = std::make_shared<backendsvc::ManualClock>(kSessionStart);
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<backendsvc::BackendService> service_;
  std::unique_ptr<InProcessApiClient> api_;
};

INSTANTIATE_TEST_SUITE_P(Engines, SessionsCore, ::testing::ValuesIn(AllEngines()));

TEST_P(SessionsCore, TicketsAndDeviceTokensExpire) {
  Start();
  Player p = RegisterPlayer(*api_, "expiring");
  clock_->AdvanceSeconds(3599);
  EXPECT_EQ(api_->Get("/v1/players/me", p.ticket).status, 200);
  // Second 3600 is already too late: the ticket is good through 3599, so the end of the hour is
  // exclusive.
  clock_->AdvanceSeconds(1);
  EXPECT_EQ(api_->Get("/v1/players/me", p.ticket).code(), 1074) << "a ticket lives one hour";

  // A device sign-in gives out both a new ticket and a new device token, even though the old
  // ticket has just expired.
  ApiResult renewed = api_->Post("/v1/sessions/device", {{"username", "expiring"}, {"deviceToken", p.deviceToken}});
  ASSERT_EQ(renewed.status, 200);
  EXPECT_EQ(api_->Get("/v1/players/me", renewed.body["sessionTicket"].get<std::string>()).status, 200);
  clock_->AdvanceSeconds(30 * 24 * 3600);
  // This uses the renewed token, whose 30 days began with the renewal. Exactly 30 days later it is
  // refused, so this end is exclusive as well.
  EXPECT_EQ(api_->Post("/v1/sessions/device", {{"username", "expiring"}, {"deviceToken", renewed.body["deviceToken"]}})
                .code(),
            1003)
      << "a device token lives 30 days";
}

TEST_P(SessionsCore, FiveFailuresLockAnAccountForAMinute) {
  Start();
  RegisterPlayer(*api_, "guarded");
  // The fifth failure still gets the plain wrong-password answer. The lock shows from the next
  // attempt on.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Login("guarded", "wrong-guess").code(), 1003) << "attempt " << i + 1;
  EXPECT_EQ(Login("guarded", "password1").code(), 1199) << "locked, even with the right password";
  // 59 seconds are still inside the lock and 61 are past it. The exact end at 60 is left untested.
  clock_->AdvanceSeconds(59);
  EXPECT_EQ(Login("guarded", "password1").code(), 1199);
  clock_->AdvanceSeconds(2);
  EXPECT_EQ(Login("guarded", "password1").status, 200);
  // Together with the next line this shows that one new failure does not lock the account, so the
  // five before the lock no longer count.
  EXPECT_EQ(Login("guarded", "wrong-guess").code(), 1003) << "a success starts the count again";
  EXPECT_EQ(Login("guarded", "password1").status, 200);
}

TEST_P(SessionsCore, TenFailuresLockAnAddressForTenMinutes) {
  Start();
  // Registered before the address is set, so the account has no connection with the address that
  // gets locked.
  RegisterPlayer(*api_, "bystander");
  api_->SetAddress("192.0.2.7");
  for (int i = 0; i < 10; ++i) {
    // None of these names is registered, hence 1001 instead of 1003. Each is used once, so no
    // account could reach its own limit and only the address collects failures.
    EXPECT_EQ(Login("guess_" + std::to_string(i), "whatever").code(), 1001) << "attempt " << i + 1;
  }
  EXPECT_EQ(Login("bystander", "password1").code(), 1199) << "the address is locked for every account";
  api_->SetAddress("192.0.2.8");
  EXPECT_EQ(Login("bystander", "password1").status, 200) << "other addresses are not";
  api_->SetAddress("192.0.2.7");
  clock_->AdvanceSeconds(599);
  EXPECT_EQ(Login("bystander", "password1").code(), 1199);
  clock_->AdvanceSeconds(2);
  EXPECT_EQ(Login("bystander", "password1").status, 200);
}

// Each case is a run of sign-ins on a fresh service whose address lock takes
// four failures and two minutes; the account lock takes five wrong passwords.
TEST_P(SessionsCore, LockoutTable) {
  enum class Try { RightPassword, WrongPassword, Device, ForgedDevice };
  // One line of a case. The clock moves by waitSeconds once, before the first try, and the tries
  // counted by `times` then follow with no time between them.
  struct Step {
    std::int64_t waitSeconds;
    const char* address;
    const char* user;
    Try how;
    int expect;  // 0: signed in, else the error code
    int times = 1;
  };
  struct Case {
    const char* label;
    std::vector<Step> steps;
  };
  constexpr const char* kShared = "198.51.100.20";
  // In the first case 2 + 1 + 1 wrong passwords make the four that lock the address, while no
  // account gets near five. Waiting 119 and then 2 seconds steps over the 120-second end. The
  // account cases split five failures as 3 and 2 between two addresses, so no address reaches four
  // and only the account locks.
  const std::vector<Case> cases = {
      {"wrong passwords for different accounts from one address lock that address",
       {{0, kShared, "anna", Try::WrongPassword, 1003, 2},
        {0, kShared, "bert", Try::WrongPassword, 1003},
        {0, kShared, "cara", Try::WrongPassword, 1003},
        {0, kShared, "bert", Try::RightPassword, 1199},
        {0, "198.51.100.21", "bert", Try::RightPassword, 0},
        {119, kShared, "bert", Try::RightPassword, 1199},
        {2, kShared, "bert", Try::RightPassword, 0}}},
      {"a remembered device signs in during an address lockout",
       {{0, kShared, "anna", Try::WrongPassword, 1003, 4},
        {0, kShared, "cara", Try::RightPassword, 1199},
        {0, kShared, "cara", Try::Device, 0},
        {0, kShared, "bert", Try::Device, 0}}},
      {"forged device tokens do not lock an address",
       {{0, kShared, "anna", Try::ForgedDevice, 1003, 6}, {0, kShared, "anna", Try::RightPassword, 0}}},
      {"a remembered device signs in during an account lockout",
       {{0, "203.0.113.1", "anna", Try::WrongPassword, 1003, 3},
        {0, "203.0.113.2", "anna", Try::WrongPassword, 1003, 2},
        {0, "203.0.113.3", "anna", Try::RightPassword, 1199},
        {0, "203.0.113.3", "anna", Try::Device, 0},
        {0, "203.0.113.3", "anna", Try::RightPassword, 1199}}},
      {"the account lockout grows: 1, 5, then 15 minutes, and a sign-in resets it",
       {{0, "203.0.113.1", "anna", Try::WrongPassword, 1003, 3},
        {0, "203.0.113.2", "anna", Try::WrongPassword, 1003, 2},
        {59, "203.0.113.3", "anna", Try::RightPassword, 1199},
        {2, "203.0.113.4", "anna", Try::WrongPassword, 1003, 3},
        {0, "203.0.113.5", "anna", Try::WrongPassword, 1003, 2},
        {299, "203.0.113.6", "anna", Try::RightPassword, 1199},
        {2, "203.0.113.7", "anna", Try::WrongPassword, 1003, 3},
        {0, "203.0.113.8", "anna", Try::WrongPassword, 1003, 2},
        {899, "203.0.113.9", "anna", Try::RightPassword, 1199},
        {2, "203.0.113.9", "anna", Try::RightPassword, 0},
        {0, "203.0.113.10", "anna", Try::WrongPassword, 1003, 3},
        {0, "203.0.113.11", "anna", Try::WrongPassword, 1003, 2},
        {61, "203.0.113.12", "anna", Try::RightPassword, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new database lets each case register the same three names again. The clock is not reset
    // and simply runs on from the case before.
    db_ = std::make_unique<TestDatabase>(GetParam());
    auto settings = FastSettings();
    settings.addressLockAttempts = 4;
    settings.addressLockSeconds = 120;
    Start(settings);
    std::map<std::string, std::string> deviceTokens;
    // No step uses this address, so the registrations cannot count towards a lock that a case
    // examines.
    api_->SetAddress("192.0.2.50");
    for (const char* user : {"anna", "bert", "cara"}) deviceTokens[user] = RegisterPlayer(*api_, user).deviceToken;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      clock_->AdvanceSeconds(step.waitSeconds);
      api_->SetAddress(step.address);
      for (int n = 0; n < step.times; ++n) {
        ApiResult result;
        switch (step.how) {
          case Try::RightPassword: result = Login(step.user, "password1"); break;
          case Try::WrongPassword: result = Login(step.user, "wrong-guess"); break;
          case Try::Device:
          case Try::ForgedDevice: {
            // The forged token is a fixed run of 43 characters that goes the same way as a real
            // one, so only its value is wrong.
            std::string token = step.how == Try::Device ? deviceTokens[step.user] : std::string(43, 'A');
            result = api_->Post("/v1/sessions/device", {{"username", step.user}, {"deviceToken", token}});
            // A successful sign-in returns a new device token. It replaces the stored one, so a
            // later step of that user presents the latest.
            if (result.status == 200) deviceTokens[step.user] = result.body["deviceToken"];
            break;
          }
        }
        // Folds success into 0, so a single number in the table covers both outcomes.
        EXPECT_EQ(result.status == 200 ? 0 : result.code(), step.expect)
            << "step " << i + 1 << " attempt " << n + 1 << ": " << result.body.dump();
      }
    }
    // The next round replaces the database, so the service running on it has to be gone first.
    service_.reset();
  }
}

// A ticket carries the display name it was issued with. A name given up therefore stays reserved
// for as long as such a ticket could still be in use, or someone else could appear under the same
// name.
TEST_P(SessionsCore, ARenamedAwayNameStaysWithItsOwnerWhileOldTicketsLive) {
  Start();
  Player anna = RegisterPlayer(*api_, "anna_r");
  ApiResult named = api_->Patch("/v1/players/me", {{"displayName", "Xavier"}}, anna.ticket);
  ASSERT_EQ(named.status, 200) << named.body.dump();
  // The rename returns a new ticket that names Xavier. This is the ticket that stays valid after
  // the next rename.
  const std::string xavierTicket = named.body["sessionTicket"];
  Player bert = RegisterPlayer(*api_, "bert_r");
  // Tickets from registration are over an hour old in the later steps, so a new sign-in is needed.
  // A failed sign-in gives an empty ticket, and the call using it then fails.
  auto freshTicket = [&](const std::string& username) {
    return Login(username, "password1").body.value("sessionTicket", std::string());
  };
  auto register_ = [&](const std::string& username, const std::string& displayName) {
    return api_->Post("/v1/accounts", {{"username", username},
                                       {"password", "password1"},
                                       {"email", username + "@example.com"},
                                       {"displayName", displayName}});
  };

  clock_->AdvanceSeconds(10);
  ASSERT_EQ(api_->Patch("/v1/players/me", {{"displayName", "Yvonne"}}, xavierTicket).status, 200);
  EXPECT_EQ(api_->Get("/v1/players/me", xavierTicket).status, 200) << "the ticket naming Xavier still works";
  // Lower case here and upper case in the registration below: a reserved name is compared without
  // regard to case.
  EXPECT_EQ(api_->Patch("/v1/players/me", {{"displayName", "xavier"}}, bert.ticket).code(), 1058);
  EXPECT_EQ(register_("cara_r", "XAVIER").code(), 1058);
  // The hour counts from the rename at second 10, not from the start. At 3609 the name is still
  // held, and at 3610 it is free.
  clock_->AdvanceSeconds(3599);
  EXPECT_EQ(api_->Patch("/v1/players/me", {{"displayName", "Xavier"}}, freshTicket("bert_r")).code(), 1058)
      << "reserved until every ticket issued before the rename has expired";

  clock_->AdvanceSeconds(1);
  ApiResult taken = api_->Patch("/v1/players/me", {{"displayName", "Xavier"}}, freshTicket("bert_r"));
  EXPECT_EQ(taken.status, 200) << taken.body.dump();

  // The former owner may take a name back within the hour.
  const std::string annaTicket = freshTicket("anna_r");
  ASSERT_EQ(api_->Patch("/v1/players/me", {{"displayName", "Zelda"}}, annaTicket).status, 200);
  // Yvonne is refused to a newcomer but given back to anna on the next line, so the reservation
  // depends on who asks.
  EXPECT_EQ(register_("dora_r", "Yvonne").code(), 1058);
  EXPECT_EQ(api_->Patch("/v1/players/me", {{"displayName", "Yvonne"}}, annaTicket).status, 200);
}

TEST_P(SessionsCore, RateLimitsPerPlayerAndPerAddress) {
  auto settings = FastSettings();
  settings.rateLimitPerSecond = 5;
  Start(settings);
  api_->SetAddress("198.51.100.1");
  Player p = RegisterPlayer(*api_, "chatty");
  // Lets the allowance used by the registration fill up again, so the count below starts from a
  // full five.
  clock_->AdvanceSeconds(1);
  // The same player from ever new addresses: the player's own bucket runs dry.
  for (int i = 0; i < 5; ++i) {
    // Each address sends a single request, so no address bucket comes near its limit and a refusal
    // can only come from the player's bucket.
    api_->SetAddress("198.51.100." + std::to_string(10 + i));
    EXPECT_EQ(api_->Get("/v1/players/me", p.ticket).status, 200) << "request " << i + 1;
  }
  api_->SetAddress("198.51.100.99");
  // The sixth request within the same second, from an address not used before.
  EXPECT_EQ(api_->Get("/v1/players/me", p.ticket).code(), 1199);
  clock_->AdvanceSeconds(1);
  EXPECT_EQ(api_->Get("/v1/players/me", p.ticket).status, 200);

  // One address without a ticket: the address bucket runs dry.
  api_->SetAddress("203.0.113.5");
  // The clock stands still during the loop, so nothing is refilled: five requests pass and the
  // sixth is refused.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(api_->Get("/v1/keys/session").status, 200);
  EXPECT_EQ(api_->Get("/v1/keys/session").code(), 1199);
  EXPECT_EQ(api_->Get("/healthz").status, 200) << "health checks are never limited";
}

// Eight registrations start together against one hashing slot and one waiting place. How many get
// through depends on how the threads are scheduled, so the test sets bounds instead of exact
// numbers.
TEST_P(SessionsCore, PasswordHashesBeyondTheQueueAreRefused) {
  auto settings = FastSettings();
  settings.hashCost = backendsvc::PasswordHashCost{19u * 1024u * 1024u, 2};
  settings.hashParallel = 1;
  settings.hashQueue = 1;
  Start(settings);
  constexpr int kAttempts = 8;
  std::vector<int> codes(kAttempts);
  std::latch start(kAttempts);
  std::vector<std::thread> threads;
  for (int i = 0; i < kAttempts; ++i) {
    threads.emplace_back([&, i] {
      // A separate address for each thread matters because rate limits and lockouts also answer
      // 1199, which would be mistaken for a full queue.
      InProcessApiClient client(*service_, "10.1.0." + std::to_string(i));
      start.arrive_and_wait();
      ApiResult result = client.Post("/v1/accounts", {{"username", "crowd_" + std::to_string(i)},
                                                      {"password", "password1"},
                                                      {"email", "crowd" + std::to_string(i) + "@example.com"}});
      codes[i] = result.status == 200 ? 0 : result.code();
    });
  }
  for (auto& thread : threads) thread.join();
  const auto accepted = std::count(codes.begin(), codes.end(), 0);
  const auto refused = std::count(codes.begin(), codes.end(), 1199);
  EXPECT_GE(accepted, 1);
  EXPECT_GE(refused, 1) << "one hashing and one waiting: the rest are told to come back";
  // Every attempt must end in one of the two ways. Any other error code would make the sum fall
  // short of eight.
  EXPECT_EQ(accepted + refused, kAttempts);
}

}  // namespace
}  // namespace tavro::backendtest
