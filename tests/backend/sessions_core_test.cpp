// Expiry, lockout, rate limits and the password-hash queue, on an in-process
// service with a clock the test moves.
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "backend_test_support.h"

namespace tavro::backendtest {
namespace {

constexpr std::int64_t kStart = 1'700'000'000'000;

class SessionsCore : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped()) return;
    db_ = std::make_unique<TestDatabase>(GetParam());
  }
  void Start(backendsvc::BackendSettings settings = FastSettings()) {
    service_ = StartInProcess(*db_, settings, clock_);
    api_ = std::make_unique<InProcessApiClient>(*service_);
  }
  ApiResult Login(const std::string& username, const std::string& password) {
    return api_->Post("/v1/sessions", {{"username", username}, {"password", password}});
  }

  std::shared_ptr<backendsvc::ManualClock> clock_ = std::make_shared<backendsvc::ManualClock>(kStart);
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
  clock_->AdvanceSeconds(1);
  EXPECT_EQ(api_->Get("/v1/players/me", p.ticket).code(), 1074) << "a ticket lives one hour";

  ApiResult renewed = api_->Post("/v1/sessions/device", {{"username", "expiring"}, {"deviceToken", p.deviceToken}});
  ASSERT_EQ(renewed.status, 200);
  EXPECT_EQ(api_->Get("/v1/players/me", renewed.body["sessionTicket"].get<std::string>()).status, 200);
  clock_->AdvanceSeconds(30 * 24 * 3600);
  EXPECT_EQ(api_->Post("/v1/sessions/device", {{"username", "expiring"}, {"deviceToken", renewed.body["deviceToken"]}})
                .code(),
            1003)
      << "a device token lives 30 days";
}

TEST_P(SessionsCore, FiveFailuresLockAnAccountForAMinute) {
  Start();
  RegisterPlayer(*api_, "guarded");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Login("guarded", "wrong-guess").code(), 1003) << "attempt " << i + 1;
  EXPECT_EQ(Login("guarded", "password1").code(), 1199) << "locked, even with the right password";
  clock_->AdvanceSeconds(59);
  EXPECT_EQ(Login("guarded", "password1").code(), 1199);
  clock_->AdvanceSeconds(2);
  EXPECT_EQ(Login("guarded", "password1").status, 200);
  EXPECT_EQ(Login("guarded", "wrong-guess").code(), 1003) << "a success starts the count again";
  EXPECT_EQ(Login("guarded", "password1").status, 200);
}

TEST_P(SessionsCore, TenFailuresLockAnAddressForTenMinutes) {
  Start();
  RegisterPlayer(*api_, "bystander");
  api_->SetAddress("192.0.2.7");
  for (int i = 0; i < 10; ++i) {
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

TEST_P(SessionsCore, RateLimitsPerPlayerAndPerAddress) {
  auto settings = FastSettings();
  settings.rateLimitPerSecond = 5;
  Start(settings);
  api_->SetAddress("198.51.100.1");
  Player p = RegisterPlayer(*api_, "chatty");
  clock_->AdvanceSeconds(1);
  // The same player from ever new addresses: the player's own bucket runs dry.
  for (int i = 0; i < 5; ++i) {
    api_->SetAddress("198.51.100." + std::to_string(10 + i));
    EXPECT_EQ(api_->Get("/v1/players/me", p.ticket).status, 200) << "request " << i + 1;
  }
  api_->SetAddress("198.51.100.99");
  EXPECT_EQ(api_->Get("/v1/players/me", p.ticket).code(), 1199);
  clock_->AdvanceSeconds(1);
  EXPECT_EQ(api_->Get("/v1/players/me", p.ticket).status, 200);

  // One address without a ticket: the address bucket runs dry.
  api_->SetAddress("203.0.113.5");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(api_->Get("/v1/keys/session").status, 200);
  EXPECT_EQ(api_->Get("/v1/keys/session").code(), 1199);
  EXPECT_EQ(api_->Get("/healthz").status, 200) << "health checks are never limited";
}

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
  EXPECT_EQ(accepted + refused, kAttempts);
}

}  // namespace
}  // namespace tavro::backendtest
