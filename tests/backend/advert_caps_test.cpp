// The caps on paid rewarded adverts ("WatchAdd", "FinishVideo"), in process
// with a clock the tests move, on every engine.
#include <latch>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "backend_test_support.h"
#include "play_records_support.h"

namespace tavro::backendtest {
namespace {

class AdvertCaps : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped()) return;
    db_ = std::make_unique<TestDatabase>(GetParam());
    backendsvc::BackendSettings settings = FastSettings();
    settings.advertRewardsPerHour = 3;
    settings.advertRewardsPerDay = 5;
    settings.advertMinGapSeconds = 10;
    settings.ticketLifetimeSeconds = 3 * 24 * 3600;  // the tests move the clock a day on
    service_ = StartInProcess(*db_, settings, clock_);
    api_ = std::make_unique<InProcessApiClient>(*service_);
    store_ = db_->Open();
    player_ = RegisterPlayer(*api_, "watcher");
  }

  ApiResult Watch(const std::string& requestId = "") {
    const std::string query = requestId.empty() ? "" : "?requestId=" + requestId;
    return api_->Post("/v1/functions/WatchAdd" + query, {{"type", false}}, player_.ticket);
  }
  ApiResult Video() { return api_->Call("FinishVideo", {{"id", 0}}, player_.ticket); }
  // Expects the refusal of the caps, telling the seconds until one passes.
  static void ExpectRefused(const ApiResult& answer, std::int64_t retryAfter) {
    EXPECT_EQ(answer.status, 429) << answer.body.dump();
    EXPECT_EQ(answer.code(), 1413);
    EXPECT_EQ(answer.body.value("error", ""), "AdvertRewardLimit");
    EXPECT_EQ(answer.body.value("retryAfterSeconds", -1), retryAfter) << answer.body.dump();
  }
  std::int64_t Silver() { return Balance(*store_, player_.playerId, "SC"); }

  std::shared_ptr<backendsvc::ManualClock> clock_ = std::make_shared<backendsvc::ManualClock>(kStart);
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<backendsvc::BackendService> service_;
  std::unique_ptr<InProcessApiClient> api_;
  std::unique_ptr<backendsvc::Database> store_;
  Player player_;
};

INSTANTIATE_TEST_SUITE_P(Engines, AdvertCaps, ::testing::ValuesIn(AllEngines()));

TEST_P(AdvertCaps, AReportSoonerThanAnAdvertLastsIsRefusedUntilTheGapHasPassed) {
  ASSERT_EQ(Watch().status, 200);
  clock_->AdvanceMillis(3'500);
  ExpectRefused(Watch(), 7);  // 6.5 s left, rounded up
  ExpectRefused(Video(), 7);  // both kinds of advert share the caps
  clock_->AdvanceMillis(6'500);
  EXPECT_EQ(Video().status, 200);
  EXPECT_EQ(Silver(), 10) << "refused reports pay nothing";
  ExpectLedgerMatchesBalances(*store_);
}

TEST_P(AdvertCaps, TheHourlyCapReopensAsTheOldestReportLeavesTheHour) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Watch().status, 200) << i;
    clock_->AdvanceSeconds(60);
  }
  // 180 s after the first: it leaves the hour in 3420 s.
  ExpectRefused(Watch(), 3420);
  clock_->AdvanceSeconds(3419);
  ExpectRefused(Watch(), 1);
  clock_->AdvanceSeconds(1);
  EXPECT_EQ(Watch().status, 200);
  EXPECT_EQ(Silver(), 40);
}

TEST_P(AdvertCaps, TheDailyCapHoldsAcrossHoursUntilTheOldestReportLeavesTheDay) {
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(Watch().status, 200) << i;
    clock_->AdvanceSeconds(3600);
  }
  // Five reports an hour apart: the hour has room, the day has none until the
  // first is a day old (24 h after it, now 5 h after it).
  ExpectRefused(Watch(), 19 * 3600);
  clock_->AdvanceSeconds(19 * 3600);
  EXPECT_EQ(Watch().status, 200);
  EXPECT_EQ(Silver(), 60);
}

TEST_P(AdvertCaps, ARetryOfAPaidReportAnswersAgainWithoutCounting) {
  const ApiResult first = Watch("advert-1");
  ASSERT_EQ(first.status, 200);
  const ApiResult retry = Watch("advert-1");  // at once: too soon for a new report
  EXPECT_EQ(retry.status, 200) << retry.body.dump();
  EXPECT_EQ(retry.body, first.body);
  clock_->AdvanceSeconds(10);
  // Counted once: two more fill the hour.
  ASSERT_EQ(Watch("advert-2").status, 200);
  clock_->AdvanceSeconds(10);
  ASSERT_EQ(Watch("advert-3").status, 200);
  clock_->AdvanceSeconds(10);
  ExpectRefused(Watch("advert-4"), 3600 - 30);
  EXPECT_EQ(Silver(), 30);
  // A refused report keeps nothing under its id: it passes once the hour allows.
  clock_->AdvanceSeconds(3600 - 30);
  EXPECT_EQ(Watch("advert-4").status, 200);
}

TEST_P(AdvertCaps, ConcurrentReportsForTheLastSlotPayOnlyOne) {
  backendsvc::BackendSettings settings = FastSettings();
  settings.advertRewardsPerHour = 2;
  settings.advertMinGapSeconds = 0;
  settings.ticketLifetimeSeconds = 3 * 24 * 3600;
  api_.reset();
  service_.reset();
  service_ = StartInProcess(*db_, settings, clock_);
  api_ = std::make_unique<InProcessApiClient>(*service_);

  // With a request id each racer's call is also held by its id; without one
  // only the caps' own guard keeps the racers apart.
  const struct {
    const char* name;
    bool withRequestId;
  } rows[] = {{"with a request id", true}, {"without a request id", false}};
  std::int64_t expectedSilver = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    clock_->AdvanceSeconds(2 * 3600);  // each row starts on an empty hour
    ASSERT_EQ(Watch().status, 200);

    constexpr int kRacers = 8;
    std::vector<ApiResult> answers(kRacers);
    std::latch start(kRacers);
    std::vector<std::thread> racers;
    for (int i = 0; i < kRacers; ++i) {
      racers.emplace_back([&, i] {
        InProcessApiClient client(*service_);
        const std::string query = row.withRequestId ? fmt::format("?requestId=race-{}", i) : std::string();
        start.arrive_and_wait();
        answers[i] = client.Post("/v1/functions/WatchAdd" + query, {{"type", false}}, player_.ticket);
      });
    }
    for (auto& racer : racers) racer.join();
    int paid = 0;
    for (const ApiResult& answer : answers) {
      if (answer.status == 200) {
        ++paid;
      } else {
        EXPECT_EQ(answer.code(), 1413) << answer.body.dump();
      }
    }
    EXPECT_EQ(paid, 1);
    expectedSilver += 20;
    EXPECT_EQ(Silver(), expectedSilver);
    ExpectLedgerMatchesBalances(*store_);
  }
}

}  // namespace
}  // namespace tavro::backendtest
