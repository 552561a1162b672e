/*
 * Checks BackendClient directly, without the game facade: the order and thread of its
 * continuations, renewal of the session ticket, error reporting and destruction with requests
 * outstanding. The client sends through a Transport and hands each continuation to a post
 * function, which puts it on the device's shared work queue. Stepping the device on the test
 * thread runs that queue, so nothing is answered until a test steps. For the order test,
 * OrderingTransport and the post function share an AnswerOrder and together hold one lock from
 * answer to post.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <thread>

#include "apps/tavro/sim/in_process_backend_transport.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/device.h"
#include "platform/engine/work_queue.h"
#include "test_support.h"

namespace tavro::test {
namespace {

using backend::BackendClient;
using backend::BackendError;

// Lets requests run concurrently but lets their answers out one at a time:
// the worker that got an answer keeps `delivery` until it has handed the
// continuation to the main thread, so the order recorded here is exactly
// the order in which answers reached the client.
struct AnswerOrder {
  std::mutex delivery;
  // Guards answered, which the workers append to and the test thread clears and reads.
  std::mutex recordMutex;
  std::vector<std::string> answered;
  std::atomic<int> inFlight{0};
  std::atomic<int> maxInFlight{0};
};
// Tells whether the current worker owns delivery. It is per thread because the lock is taken in
// Send and released in the post function, and a std::mutex must be unlocked by the thread that
// locked it.
thread_local bool holdingDelivery = false;

class OrderingTransport : public backend::Transport {
 public:
  OrderingTransport(std::shared_ptr<backend::Transport> inner, AnswerOrder& order)
      : inner_(std::move(inner)), order_(order) {}

  backend::TransportResponse Send(const backend::TransportRequest& request) override {
    const int now = ++order_.inFlight;
    int seen = order_.maxInFlight;
    // Raises the maximum without a lock. A failed exchange reloads seen with the value another
    // worker stored, so the loop ends either when this count is written or when a count at least
    // as large is already there.
    while (now > seen && !order_.maxInFlight.compare_exchange_weak(seen, now)) {
    }
    auto response = inner_->Send(request);
    // Lowered before waiting for delivery, so that workers queueing for their turn do not count as
    // overlapping requests.
    --order_.inFlight;
    // If a worker sends twice before it posts, it already owns the lock; locking a std::mutex
    // again on the same thread would be undefined behaviour.
    if (!holdingDelivery) {
      order_.delivery.lock();
      holdingDelivery = true;
    }
    std::lock_guard lock(order_.recordMutex);
    // The question mark is added even when the query is empty, which is why the expected tag of a
    // player request ends in one.
    order_.answered.push_back(request.path + "?" + request.query);
    return response;
  }

 private:
  std::shared_ptr<backend::Transport> inner_;
  AnswerOrder& order_;
};

BackendClient::Options ClockedOptions(TestBackend& backend) {
  BackendClient::Options options;
  // The lambda holds its own copy of the clock pointer. Moving the test backend's clock therefore
  // also moves the time the client sees.
  options.clock = [clock = backend.clock] { return clock->NowSeconds(); };
  return options;
}

// The deadline uses real time, independent of the backend's adjustable clock. On a timeout
// ASSERT_LT only leaves this function, so the calling test continues and its own checks must fail
// as well.
void StepUntil(engine::Device& device, const std::function<bool()>& done, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed out waiting for " << what;
    device.Step(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// A refused registration records a failure but leaves done false, so the wait then runs to its
// deadline. The fixed e-mail address is no clash, as each test that calls this has its own
// backend.
void Register(engine::Device& device, BackendClient& client) {
  bool done = false;
  client.Register(
      UniqueName("order"), "password1", "order@example.com", UniqueName("Order"),
      [&](backend::LoginResult) { done = true; },
      [&](const BackendError& error) { FAIL() << "registration failed: " << error.code << " " << error.message; });
  StepUntil(
      device, [&] { return done; }, "registration");
}

TEST(BackendClientTest, ContinuationsRunOnTheMainThreadInAnswerOrder) {
  TestBackend backend;
  engine::Device device;
  AnswerOrder order;
  auto queue = device.sharedWorkQueue();
  auto post = [queue, &order](std::function<void()> work) {
    // Posting comes before the unlock. In the other order a second worker could record its answer
    // and post first, and the two lists would differ although the client did nothing wrong.
    queue->Post(std::move(work));
    if (holdingDelivery) {
      holdingDelivery = false;
      order.delivery.unlock();
    }
  };
  BackendClient client(
      std::make_shared<OrderingTransport>(std::make_shared<sim::InProcessBackendTransport>(backend.service), order),
      post, ClockedOptions(backend));
  Register(device, client);
  {
    // The registration's own answers are dropped, so that only the requests below are compared.
    std::lock_guard lock(order.recordMutex);
    order.answered.clear();
  }

  const auto mainThread = std::this_thread::get_id();
  constexpr int kRequests = 1000;
  std::vector<std::string> ran;
  // Plain variables suffice as long as continuations run on this thread, and offThread reports it
  // if one does not.
  int offThread = 0;
  const auto record = [&](std::string tag) {
    if (std::this_thread::get_id() != mainThread) ++offThread;
    ran.push_back(std::move(tag));
  };
  // Three kinds: two that succeed and one that fails, interleaved.
  for (int i = 0; i < kRequests; ++i) {
    const std::string n = std::to_string(i);
    // Each tag has the form the transport records, path and query joined by a question mark. For i
    // = 4 the remainder is 1, so the tag is "/v1/players/me/readonly-data?keys=R4"; for i = 5 it
    // is "/v1/players/P5?".
    switch (i % 3) {
      case 0:
        client.GetTitleData(
            {"T" + n}, [=](backend::DataMap) { record("/v1/title-data?keys=T" + n); },
            [](const BackendError& error) { ADD_FAILURE() << error.message; });
        break;
      case 1:
        client.GetReadOnlyData(
            {"R" + n}, [=](backend::DataMap) { record("/v1/players/me/readonly-data?keys=R" + n); },
            [](const BackendError& error) { ADD_FAILURE() << error.message; });
        break;
      default:
        client.GetPlayer(
            "P" + n, [](backend::PublicPlayer) { ADD_FAILURE() << "an unknown player was found"; },
            [=](const BackendError& error) {
              EXPECT_EQ(error.code, backend::error_code::kAccountNotFound);
              record("/v1/players/P" + n + "?");
            });
        break;
    }
  }
  StepUntil(
      device, [&] { return ran.size() == kRequests; }, "every continuation");

  EXPECT_EQ(offThread, 0);
  // If requests ran strictly one after another, the order check below would pass without proving
  // anything.
  EXPECT_GT(order.maxInFlight.load(), 1) << "requests never overlapped";
  std::lock_guard lock(order.recordMutex);
  ASSERT_EQ(order.answered.size(), ran.size());
  EXPECT_EQ(order.answered, ran);
}

// Every sign-in hands out a new device token, so the number of recorded tokens tells how often the
// client has signed in: once at registration, then once per renewal.
TEST(BackendClientTest, RenewsTheTicketWithTheDeviceTokenBeforeItExpires) {
  TestBackend backend;
  engine::Device device;
  auto queue = device.sharedWorkQueue();
  BackendClient client(
      std::make_shared<sim::InProcessBackendTransport>(backend.service),
      [queue](std::function<void()> work) { queue->Post(std::move(work)); }, ClockedOptions(backend));
  std::vector<std::string> tokens;
  auto watch = client.OnDeviceTokenChanged.Subscribe(
      [&](const std::string&, const std::string& token) { tokens.push_back(token); });
  Register(device, client);
  ASSERT_EQ(tokens.size(), 1u);
  const std::string firstTicket = client.SessionTicket();
  EXPECT_EQ(backend::TicketExpiry(firstTicket), backend.Now() + 3600);

  const auto loadAccount = [&] {
    bool done = false;
    client.GetAccountInfo([&](backend::AccountInfo) { done = true; },
                          [&](const BackendError& error) { FAIL() << error.code << " " << error.message; });
    StepUntil(
        device, [&] { return done; }, "the account");
  };

  // 56 minutes in, the ticket is still valid but close to its end: renewed first.
  backend.clock->AdvanceSeconds(56 * 60);
  loadAccount();
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_NE(tokens[1], tokens[0]);
  EXPECT_EQ(client.DeviceToken(), tokens[1]);
  const std::string secondTicket = client.SessionTicket();
  EXPECT_NE(secondTicket, firstTicket);

  // Hours later the ticket has long expired; the device token still signs in.
  backend.clock->AdvanceSeconds(3 * 3600);
  loadAccount();
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_NE(client.SessionTicket(), secondTicket);
  EXPECT_EQ(backend::TicketExpiry(client.SessionTicket()), backend.Now() + 3600);
}

TEST(BackendClientTest, ServiceErrorsReachTheFailureContinuationWithTheirCode) {
  TestBackend backend;
  engine::Device device;
  auto queue = device.sharedWorkQueue();
  BackendClient client(std::make_shared<sim::InProcessBackendTransport>(backend.service),
                       [queue](std::function<void()> work) { queue->Post(std::move(work)); });
  // Serves as the flag for the wait as well as the result: it stays empty until the failure
  // continuation has run.
  std::optional<BackendError> failure;
  client.Login(
      UniqueName("nobody"), "password1", [](backend::LoginResult) { ADD_FAILURE() << "signed in"; },
      [&](const BackendError& error) { failure = error; });
  StepUntil(
      device, [&] { return failure.has_value(); }, "the refusal");
  EXPECT_EQ(failure->code, backend::error_code::kAccountNotFound);
  EXPECT_EQ(failure->error, "AccountNotFound");
  EXPECT_GE(failure->httpStatus, 400);
  EXPECT_FALSE(client.HasSession());
}

TEST(BackendClientTest, ATransportThatBreaksStillAnswersTheCaller) {
  // Throws a plain runtime_error instead of returning a response. The client is expected to turn
  // it into a connection error that carries the exception's text, so that the caller still gets an
  // answer.
  struct Broken : backend::Transport {
    backend::TransportResponse Send(const backend::TransportRequest&) override {
      throw std::runtime_error("socket library exploded");
    }
  };
  engine::Device device;
  auto queue = device.sharedWorkQueue();
  BackendClient client(std::make_shared<Broken>(),
                       [queue](std::function<void()> work) { queue->Post(std::move(work)); });
  std::optional<BackendError> failure;
  std::vector<std::pair<std::string, bool>> answers;
  auto watch = client.OnAnswer.Subscribe([&](const std::string& call, bool ok) { answers.emplace_back(call, ok); });
  client.GetInventory([](backend::Inventory) { ADD_FAILURE() << "an answer out of nowhere"; },
                      [&](const BackendError& error) { failure = error; });
  StepUntil(
      device, [&] { return failure.has_value(); }, "the failure");
  EXPECT_EQ(failure->code, backend::error_code::kConnectionError);
  EXPECT_NE(failure->message.find("socket library exploded"), std::string::npos);
  EXPECT_EQ(answers, (std::vector<std::pair<std::string, bool>>{{"GetInventory", false}}));
  // A request that failed by exception must leave the pending count too, otherwise the client
  // would look busy forever.
  EXPECT_EQ(client.PendingRequests(), 0u);
}

// The client is destroyed right after sending 50 requests, while the queue lives on. Either
// continuation would raise the counter, so zero means that neither success nor failure was
// reported afterwards.
TEST(BackendClientTest, ADestroyedClientRunsNoContinuation) {
  TestBackend backend;
  engine::Device device;
  auto queue = device.sharedWorkQueue();
  int ran = 0;
  {
    BackendClient client(std::make_shared<sim::InProcessBackendTransport>(backend.service),
                         [queue](std::function<void()> work) { queue->Post(std::move(work)); });
    for (int i = 0; i < 50; ++i) {
      client.GetTitleData(
          {"Version"}, [&](backend::DataMap) { ++ran; }, [&](const BackendError&) { ++ran; });
    }
  }
  // Runs whatever is still in the queue; without these steps the counter would stay at zero in any
  // case.
  for (int i = 0; i < 10; ++i) device.Step(1.0 / 60.0);
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace tavro::test
