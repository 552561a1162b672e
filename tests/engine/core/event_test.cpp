/*
 * Checks how events and named messages behave when handlers come and go, above all in the middle
 * of a call. Subscribing returns a subscription that owns the registration: resetting or
 * destroying it removes the handler. A raise calls the handlers that were present when it began,
 * in subscription order, minus those removed before their turn. Messages add a name and an
 * optional typed payload to this.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/messages.h"

namespace tavro::engine {
namespace {

using ::testing::ElementsAre;

TEST(Event, HandlerAddedDuringARaiseWaitsForTheNextOne) {
  Event<int> event;
  std::vector<std::string> log;
  std::vector<Subscription> added;
  Subscription first = event.Subscribe([&](int value) {
    log.push_back("first " + std::to_string(value));
    // The new subscription is stored because dropping it would end it at once, and the second
    // raise would then have no late handler to call.
    added.push_back(event.Subscribe([&](int v) { log.push_back("late " + std::to_string(v)); }));
  });
  event.Raise(1);
  EXPECT_THAT(log, ElementsAre("first 1"));
  log.clear();
  event.Raise(2);
  // The second raise adds another late handler, but that one waits in turn, so "late 2" appears
  // once.
  EXPECT_THAT(log, ElementsAre("first 2", "late 2"));
}

TEST(Event, HandlerRemovedDuringARaiseIsNotCalledIfNotYetReached) {
  Event<> event;
  std::vector<std::string> log;
  // Declared before the first handler, which refers to it, and filled in afterwards so that it
  // comes later in the order.
  Subscription second;
  Subscription first = event.Subscribe([&] {
    log.push_back("first");
    second.Reset();
    first.Reset();  // removing itself while running is fine too
  });
  second = event.Subscribe([&] { log.push_back("second"); });
  Subscription third = event.Subscribe([&] { log.push_back("third"); });
  event.Raise();
  EXPECT_THAT(log, ElementsAre("first", "third"));
  EXPECT_EQ(event.SubscriberCount(), 1u);
  log.clear();
  event.Raise();
  EXPECT_THAT(log, ElementsAre("third"));
}

TEST(Event, SubscriptionEndsWithItsOwnerAndMayOutliveTheEvent) {
  std::vector<int> seen;
  auto event = std::make_unique<Event<int>>();
  {
    Subscription scoped = event->Subscribe([&](int v) { seen.push_back(v); });
    event->Raise(1);
  }
  event->Raise(2);
  EXPECT_THAT(seen, ElementsAre(1));

  Subscription outliving = event->Subscribe([&](int v) { seen.push_back(v); });
  // The event dies before its subscription, which must notice this and report itself inactive.
  event.reset();
  EXPECT_FALSE(outliving.IsActive());
  outliving.Reset();  // no crash on a dead event
}

TEST(Event, NestedRaiseSeesTheSameHandlers) {
  Event<int> event;
  std::vector<int> seen;
  Subscription s = event.Subscribe([&](int depth) {
    seen.push_back(depth);
    if (depth < 2) event.Raise(depth + 1);
  });
  Subscription t = event.Subscribe([&](int depth) { seen.push_back(100 + depth); });
  event.Raise(0);
  // Raise 0 calls s, which raises 1, which raises 2, so s logs 0, 1, 2 before t is reached. Then t
  // runs as the calls unwind: 102, 101, 100.
  EXPECT_THAT(seen, ElementsAre(0, 1, 2, 102, 101, 100));
}

struct Game {
  std::string name;
};

TEST(Messages, PayloadsReachHandlersOfTheirType) {
  MessageDispatcher messages;
  std::vector<std::string> log;
  Subscription plain = messages.Subscribe("OnLoginComplete", [&] { log.push_back("login"); });
  Subscription index = messages.Subscribe<int>("SelectMap", [&](int i) { log.push_back("map " + std::to_string(i)); });
  Subscription text =
      messages.Subscribe<std::string>("ShowLoadingText", [&](const std::string& t) { log.push_back("text " + t); });
  Subscription object = messages.Subscribe<Game>("SelectGame", [&](const Game& g) { log.push_back("game " + g.name); });
  // A handler without a parameter also accepts a message that carries a payload, and simply does
  // not see it.
  Subscription anyPayload = messages.Subscribe("SelectMap", [&] { log.push_back("map selected"); });

  messages.Send("OnLoginComplete");
  messages.Send("SelectMap", 3);
  // The literal arrives at a handler subscribed for std::string, so text needs no explicit
  // conversion by the sender.
  messages.Send("ShowLoadingText", "Loading");
  messages.Send("SelectGame", Game{"Murder"});
  // A name without subscribers is no error and leaves no trace in the log.
  messages.Send("NobodyListens", 5);
  EXPECT_THAT(log, ElementsAre("login", "map 3", "map selected", "text Loading", "game Murder"));
}

TEST(Messages, PayloadOfTheWrongTypeIsReportedWithTheMessageName) {
  MessageDispatcher messages;
  Subscription index = messages.Subscribe<int>("SelectMap", [](int) {});
  try {
    messages.Send("SelectMap", std::string("Manor"));
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("\"SelectMap\""));
    EXPECT_THAT(error.what(), ::testing::HasSubstr("int"));
  }
  // Leaving out the payload counts as a mismatch too when the handler expects one.
  EXPECT_THROW(messages.Send("SelectMap"), std::invalid_argument);
}

TEST(Messages, UnsubscribingWhileDispatchingIsSafe) {
  MessageDispatcher messages;
  std::vector<std::string> log;
  Subscription second;
  Subscription added;
  Subscription first = messages.Subscribe("UpdateServers", [&] {
    log.push_back("first");
    second.Reset();
    // The guard keeps the second dispatch from adding another handler. Without it, assigning a new
    // subscription would replace the one whose turn is still to come.
    if (!added.IsActive()) added = messages.Subscribe("UpdateServers", [&] { log.push_back("added"); });
    (void)messages.Subscribe("OtherName", [] {});  // a new name during dispatch
  });
  second = messages.Subscribe("UpdateServers", [&] { log.push_back("second"); });
  messages.Send("UpdateServers");
  messages.Send("UpdateServers");
  // The first dispatch removes second before its turn and adds a handler too late to run; the
  // second dispatch runs first and then added.
  EXPECT_THAT(log, ElementsAre("first", "first", "added"));
  EXPECT_EQ(messages.SubscriberCount("UpdateServers"), 2u);
}

}  // namespace
}  // namespace tavro::engine
