// Balance-changing calls whose answer is lost on the way back are sent again
// with their request id; everything else fails at once.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "apps/tavro/sim/answer_dropping_transport.h"
#include "apps/tavro/sim/in_process_backend_transport.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/device.h"
#include "platform/engine/work_queue.h"
#include "test_support.h"

namespace tavro::test {
namespace {

using backend::BackendClient;
using backend::BackendError;
using nlohmann::json;
using sim::AnswerDroppingTransport;

// A signed-in client whose answers pass through a dropping transport.
struct LostAnswerRig {
  // Registration has to finish before the constructor returns, because its callback writes to the
  // local signedIn by reference. The default pause of 1 ms keeps resends quick; a test that needs
  // to catch the client in mid-pause passes a longer one.
  explicit LostAnswerRig(int retries = 3, std::chrono::milliseconds pause = std::chrono::milliseconds(1))
      : transport(std::make_shared<AnswerDroppingTransport>(
            std::make_shared<sim::InProcessBackendTransport>(backend.service))) {
    BackendClient::Options options;
    options.lostAnswerRetries = retries;
    options.lostAnswerPause = pause;
    // The lambda below keeps its own copy of this handle, since the client goes on posting work
    // long after this local is gone.
    auto queue = device.sharedWorkQueue();
    client = std::make_unique<BackendClient>(
        transport, [queue](std::function<void()> work) { queue->Post(std::move(work)); }, options);
    bool signedIn = false;
    client->Register(
        UniqueName("lost"), "password1", "lost@example.com", UniqueName("Lost"),
        [&](backend::LoginResult) { signedIn = true; },
        [](const BackendError& error) { ADD_FAILURE() << "registration failed: " << error.message; });
    Wait([&] { return signedIn; }, "registration");
  }

  // The limit is 20 seconds of real time, however much device time the steps add up to. The short
  // sleep lets other threads make progress between polls.
  void Wait(const std::function<bool()>& done, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed out waiting for " << what;
      device.Step(1.0 / 60.0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  // Turns the asynchronous call into a blocking one: the callback fills the local optional while
  // Wait steps the device.
  backend::Inventory Inventory() {
    std::optional<backend::Inventory> inventory;
    client->GetInventory([&](backend::Inventory loaded) { inventory = std::move(loaded); },
                         [](const BackendError& error) { ADD_FAILURE() << error.message; });
    Wait([&] { return inventory.has_value(); }, "the inventory");
    return *inventory;
  }

  // The request id each matching request carried, in the body or the query.
  std::vector<std::string> SentIds() const {
    std::vector<std::string> ids;
    for (const auto& request : transport->Matching()) {
      // With exceptions switched off, an empty or malformed body parses to a discarded value. That
      // is not an object, so such a request falls through to its query.
      const json body = json::parse(request.body, nullptr, false);
      if (body.is_object() && body.contains("requestId")) {
        ids.push_back(body["requestId"]);
      } else {
        // The whole query stands in for the id. That is enough for comparing two sends, as equal
        // queries carry equal ids.
        ids.push_back(request.query);
      }
    }
    return ids;
  }

  // The order matters: the constructor's initializer for transport already uses backend.service,
  // and the client is built from the device and the transport. Destruction runs the other way, so
  // the client goes first.
  TestBackend backend;
  engine::Device device;
  std::shared_ptr<AnswerDroppingTransport> transport;
  std::unique_ptr<BackendClient> client;
};

// The count is asserted first because the lines after it index both entries. The check for an
// empty id keeps two sends without any id from passing as equal.
void ExpectOneIdSentTwice(const LostAnswerRig& rig) {
  const auto ids = rig.SentIds();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_FALSE(ids[0].empty());
  EXPECT_EQ(ids[1], ids[0]) << "the resend carries the same request id";
}

// The three calls form a chain, since the case bought in the second step is the container opened
// in the third. The balance and the items are compared only at the end, so an effect applied twice
// by any of them shows up there.
TEST(LostAnswerTest, LostAnswersAreResentWithTheSameIdAndApplyOnce) {
  LostAnswerRig rig;
  const backend::Inventory before = rig.Inventory();
  const std::int64_t gold = before.virtualCurrency.at("GC");

  rig.transport->DropAnswers("/v1/functions/RedeemPromoCode");
  std::optional<json> redeemed;
  rig.client->ExecuteFunction(
      "RedeemPromoCode", json{{"promoCode", "TAVRO"}}, [&](json result) { redeemed = std::move(result); },
      [](const BackendError& error) { ADD_FAILURE() << error.message; });
  rig.Wait([&] { return redeemed.has_value(); }, "the promo code");
  EXPECT_EQ(*redeemed, 50) << "the first execution's answer, not \"PromoCodeUsed\"";
  ExpectOneIdSentTwice(rig);

  rig.transport->DropAnswers("/v1/purchases");
  std::optional<std::vector<backend::ItemInstance>> bought;
  rig.client->Purchase(
      "Main Shop", "case_clothes", 30, "GC", std::nullopt,
      [&](std::vector<backend::ItemInstance> items) { bought = std::move(items); },
      [](const BackendError& error) { ADD_FAILURE() << error.message; });
  rig.Wait([&] { return bought.has_value(); }, "the purchase");
  ASSERT_EQ(bought->size(), 1u);
  ExpectOneIdSentTwice(rig);

  rig.transport->DropAnswers("/unlock");
  std::optional<std::vector<backend::ItemInstance>> granted;
  // front() relies on the assertion above that exactly one item was bought.
  rig.client->UnlockContainer(
      bought->front().itemInstanceId, [&](std::vector<backend::ItemInstance> items) { granted = std::move(items); },
      [](const BackendError& error) { ADD_FAILURE() << error.message; });
  rig.Wait([&] { return granted.has_value(); }, "the unlock");
  ASSERT_EQ(granted->size(), 1u);
  ExpectOneIdSentTwice(rig);

  const backend::Inventory after = rig.Inventory();
  // The promo code brings 50 and the case costs 30, so the balance must end 20 higher. A second
  // purchase would leave it 10 lower instead.
  EXPECT_EQ(after.virtualCurrency.at("GC"), gold + 50 - 30) << "credited once and charged once";
  // The purchase adds the case, and the unlock removes it and adds the granted item: +1 - 1 + 1 =
  // +1. The count alone can't tell which item is left, hence the two lookups by instance id below.
  ASSERT_EQ(after.items.size(), before.items.size() + 1) << "one case bought, opened once";
  const auto has = [&](const std::string& instanceId) {
    return std::any_of(after.items.begin(), after.items.end(),
                       [&](const backend::ItemInstance& item) { return item.itemInstanceId == instanceId; });
  };
  EXPECT_TRUE(has(granted->front().itemInstanceId));
  EXPECT_FALSE(has(bought->front().itemInstanceId));
}

// The rig allows three resends here, so a single send shows that the client chose not to repeat
// the call, not that it had run out of tries.
TEST(LostAnswerTest, AnswersGivenAndCallsWithoutEffectsAreNotResent) {
  LostAnswerRig rig;
  struct Case {
    const char* label;
    const char* path;
    // Takes the failure callback as a parameter so that the loop below can plug in its own
    // recorder for each case.
    std::function<void(BackendClient::OnFailure)> send;
    int code;
  };
  const std::vector<Case> cases = {
      {"a refused purchase", "/v1/purchases",
       [&](BackendClient::OnFailure failed) {
         // The price offered is 29 where the test above buys the same case for 30. The refusal is
         // itself an answer, so there is nothing to resend.
         rig.client->Purchase(
             "Main Shop", "case_clothes", 29, "GC", std::nullopt,
             [](std::vector<backend::ItemInstance>) { ADD_FAILURE() << "bought at the wrong price"; }, failed);
       },
       backend::error_code::kPriceMismatch},
      {"a lost inventory", "/v1/players/me/inventory",
       [&](BackendClient::OnFailure failed) {
         rig.client->GetInventory([](backend::Inventory) { ADD_FAILURE() << "a lost answer arrived"; }, failed);
       },
       backend::error_code::kConnectionError},
      {"a lost friend change", "/v1/functions/RemoveFriend",
       [&](BackendClient::OnFailure failed) {
         rig.client->ExecuteFunction(
             "RemoveFriend", json{{"friendId", "0000000000000000"}}, [](json) { ADD_FAILURE() << "answered"; }, failed);
       },
       backend::error_code::kConnectionError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The last argument is how many answers get lost. It is 0 for the refusal, which must reach
    // the client, and 1 for the cases that expect a connection error.
    rig.transport->DropAnswers(c.path, 1, c.code == backend::error_code::kConnectionError ? 1 : 0);
    std::optional<BackendError> failure;
    c.send([&](const BackendError& error) { failure = error; });
    rig.Wait([&] { return failure.has_value(); }, "the failure");
    EXPECT_EQ(failure->code, c.code);
    EXPECT_EQ(rig.transport->Matching().size(), 1u) << "sent once";
  }
}

TEST(LostAnswerTest, ResendsAreBoundedAndEndInTheConnectionError) {
  // Two resends on top of the first send make the three requests counted below.
  LostAnswerRig rig(2);
  const std::int64_t gold = rig.Inventory().virtualCurrency.at("GC");
  // 100 is far more than the three sends, so each of them loses its answer.
  rig.transport->DropAnswers("/v1/functions/ConsumeDeal", 1, 100);
  std::optional<BackendError> failure;
  rig.client->ExecuteFunction(
      "ConsumeDeal", json{{"id", 0}}, [](json) { ADD_FAILURE() << "a lost answer arrived"; },
      [&](const BackendError& error) { failure = error; });
  rig.Wait([&] { return failure.has_value(); }, "the failure");
  EXPECT_EQ(failure->code, backend::error_code::kConnectionError);
  // No answer reached the client, so there is no HTTP status to report.
  EXPECT_EQ(failure->httpStatus, 0);
  EXPECT_EQ(rig.transport->Matching().size(), 3u) << "sent once and again twice";
  // The service did its work although the client saw an error. Three executions without the shared
  // id would have added 150.
  EXPECT_EQ(rig.Inventory().virtualCurrency.at("GC"), gold + 50) << "the deal was granted by the first, once";
}

TEST(LostAnswerTest, AClientDestroyedDuringAPauseStopsWaiting) {
  // The pause is much longer than the 5 seconds allowed below, so a destructor that sat it out
  // would fail the test.
  LostAnswerRig rig(3, std::chrono::seconds(30));
  rig.transport->DropAnswers("/v1/functions/WatchAdd", 1, 100);
  rig.client->ExecuteFunction(
      "WatchAdd", json{{"type", false}}, [](json) { ADD_FAILURE() << "answered"; },
      [](const BackendError&) { ADD_FAILURE() << "a continuation of a destroyed client ran"; });
  // Waiting for the first drop puts the reset after the first send, while the resend is still 30
  // seconds away.
  rig.Wait([&] { return rig.transport->Dropped() == 1; }, "the first lost answer");
  const auto started = std::chrono::steady_clock::now();
  rig.client.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // Gives a continuation that is still queued on the device a chance to run, which would trip the
  // failure callback above.
  for (int i = 0; i < 5; ++i) rig.device.Step(1.0 / 60.0);
}

}  // namespace
}  // namespace tavro::test
