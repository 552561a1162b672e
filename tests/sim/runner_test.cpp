/*
 * Runs whole scenarios, written as JSON text, through the parser and the runner, and judges them
 * by the report: failure messages, exit code and, for the determinism test, the log lines. One
 * table covers when expectations are checked, another the messages of actions that cannot be
 * carried out. The remaining tests play longer stories with one or two devices, in which later
 * steps depend on what the earlier ones brought about.
 */
#include <string>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "apps/tavro/sim/scenario.h"
#include "apps/tavro/sim/scenario_runner.h"
#include "tests/sim/sim_test_support.h"

namespace tavro::sim {
namespace {

using support::ContentRoot;
using support::Operations;

// Parses and runs one scenario in a single call, with the same operation registry for both stages.
// Log lines are asked for only by the test that compares them.
RunReport RunText(const std::string& text, bool keepLog = false) {
  spdlog::set_level(spdlog::level::warn);
  RunOptions options;
  options.contentRoot = ContentRoot();
  options.keepLogLines = keepLog;
  return RunScenario(ParseScenario(text, "test.json", Operations()), Operations(), options);
}

// Joins the failures one per line as an assertion message, so a run that fails unexpectedly shows
// its reasons in the test output.
std::string AllFailures(const RunReport& report) {
  std::string out;
  for (const auto& failure : report.failures) out += failure + "\n";
  return out;
}

// Two players meet in a room and the master starts the round, over a link
// that delays, jitters and loses.
std::string RoundUnderLoss(int seed) {
  // Only the seed is spliced in. Link and steps stay the same, so two texts differ in nothing else
  // and a change in the log can be put down to the seed.
  return R"({"seed": )" + std::to_string(seed) + R"(, "latency_ms": 40, "jitter_ms": 15, "loss": 0.1,
    "devices": ["A", "B"],
    "steps": [
      {"at": 0, "dev": "A", "do": "create", "room": "R1", "mode": "Murder", "map": "House"},
      {"at": 1, "dev": "B", "do": "join", "room": "R1"},
      {"at": 9, "expect": {"dev": "B", "room_prop": "RoundState", "eq": "BeforeRound"}}
    ]})";
}

// Runs seed 4 twice and seed 5 once. Anything in a run that depends on more than the scenario
// text, such as wall-clock time written to the log, would make the first comparison fail.
TEST(Determinism, TheSameSeedGivesTheSameLogAndAnotherSeedAnotherOne) {
  const RunReport first = RunText(RoundUnderLoss(4), true);
  const RunReport again = RunText(RoundUnderLoss(4), true);
  const RunReport other = RunText(RoundUnderLoss(5), true);
  ASSERT_TRUE(first.failures.empty()) << AllFailures(first);
  // Guards the comparison below, since two empty logs would be equal as well.
  ASSERT_GT(first.logLines.size(), 50u);
  EXPECT_EQ(first.logLines, again.logLines);
  // The seed drives the network's draws, so the arrival times move.
  EXPECT_NE(first.logLines, other.logLines);
}

struct WindowCase {
  const char* name;
  const char* expectation;  // one expectation step on device A, who creates a room at 0
  // 0 or 1 in the table; it also decides which exit code the run must give.
  int failures;
};

// Without this, GoogleTest would print the parameter as raw bytes.
void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

// The cases turn on the join arriving shortly after 0. Checked at 0 alone it is missing, with
// `within` 2 it arrives in time, and with `within` 0.1 it comes too late. Under `not` the result
// flips: the check at 0 passes, but the window of 2 fails because the event turns up inside it. An
// `eq` next to a log pattern counts matching events, here one created and one joined, while a list
// of patterns must match in order.
class Windows : public ::testing::TestWithParam<WindowCase> {};

// The expectation becomes the second and last step of the scenario, after A's create, so a failure
// in the report belongs to the expectation unless the create itself went wrong. AllFailures tells
// the two apart.
TEST_P(Windows, CheckAtTheirTimeOrThroughTheirWindow) {
  const std::string text = std::string(R"({"latency_ms": 40, "devices": ["A"], "steps": [
      {"at": 0, "dev": "A", "do": "create", "room": "R1", "mode": "Murder", "map": "House"},
      )") + GetParam().expectation +
                           "]}";
  const RunReport report = RunText(text);
  EXPECT_EQ(report.failures.size(), static_cast<std::size_t>(GetParam().failures)) << AllFailures(report);
  EXPECT_EQ(report.ExitCode(), GetParam().failures == 0 ? 0 : 1);
}

// The room is joined a few tenths of a second after 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Windows,
    ::testing::Values(
        WindowCase{"TooEarly", R"({"at": 0, "expect": {"dev": "A", "log": {"ev": "room", "event": "joined"}}})", 1},
        WindowCase{"Later", R"({"at": 2, "expect": {"dev": "A", "log": {"ev": "room", "event": "joined"}}})", 0},
        WindowCase{"ComesTrueInItsWindow",
                   R"({"at": 0, "expect": {"dev": "A", "log": {"ev": "room", "event": "joined"}, "within": 2}})", 0},
        WindowCase{"WindowTooShort",
                   R"({"at": 0, "expect": {"dev": "A", "log": {"ev": "room", "event": "joined"}, "within": 0.1}})", 1},
        WindowCase{"NegatedAtItsTime",
                   R"({"at": 0, "expect": {"dev": "A", "log": {"ev": "room", "event": "joined"}, "not": true}})", 0},
        WindowCase{
            "NegatedMustStayFalseThroughout",
            R"({"at": 0, "expect": {"dev": "A", "log": {"ev": "room", "event": "joined"}, "not": true, "within": 2}})",
            1},
        WindowCase{"CountOfEvents",
                   R"({"at": 2, "expect": {"dev": "A", "log": {"ev": "room", "event_re": "created|joined"}, "eq": 2}})",
                   0},
        WindowCase{
            "OrderOfEvents",
            R"({"at": 2, "expect": {"dev": "A", "log": [{"ev": "room", "event": "joined"}, {"ev": "room", "event": "created"}]}})",
            1},
        WindowCase{"RoundStateWithoutAMatchIsNone", R"({"at": 0, "expect": {"dev": "A", "round_state": "None"}})", 0},
        WindowCase{"AbsentProperty", R"({"at": 2, "expect": {"dev": "A", "room_prop": "Nothing", "eq": null}})", 0}),
    [](const auto& param) { return std::string(param.param.name); });

struct ActionFailure {
  const char* name;
  const char* steps;  // device A acts; auto_login as given
  // Off only in the sign-in case, where the create waits for a login that no step performs. The
  // short action_timeout of the scenario keeps that wait brief.
  bool autoLogin;
  // Part of the failure text, not all of it. It can therefore stop before a varying tail, such as
  // the list of widgets.
  const char* message;
};

void PrintTo(const ActionFailure& c, std::ostream* out) { *out << c.name; }

class ActionFailures : public ::testing::TestWithParam<ActionFailure> {};

// Each scenario must produce exactly one failure. In CreateTwice that means the first create works
// and only the second is reported.
TEST_P(ActionFailures, FailTheRunWithTheReason) {
  const auto& c = GetParam();
  const std::string text =
      std::string(R"({"latency_ms": 20, "action_timeout": 3, "devices": ["A", "B"], "auto_login": )") +
      (c.autoLogin ? "true" : "false") + R"(, "steps": [)" + c.steps + "]}";
  const RunReport report = RunText(text);
  // Has to be an ASSERT, because the next line reads failures[0], which an empty report does not
  // have.
  ASSERT_EQ(report.failures.size(), 1u) << AllFailures(report);
  EXPECT_NE(report.failures[0].find(c.message), std::string::npos) << report.failures[0];
  EXPECT_EQ(report.ExitCode(), 1);
}

// The lambda at the end makes each test's name from the case name. GoogleTest needs these names to
// be unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Table, ActionFailures,
    ::testing::Values(
        ActionFailure{"ChatOutsideAMatch", R"({"at": 2, "dev": "A", "do": "chat", "text": "hi"})", true,
                      "chat on A: chat needs the in-match chat window"},
        ActionFailure{"PressOfAMissingWidget", R"({"at": 1, "dev": "A", "do": "press", "widget": "noSuchButton"})",
                      true, "press on A: no widget noSuchButton (widgets: "},
        ActionFailure{"TypeIntoAMissingField",
                      R"({"at": 1, "dev": "A", "do": "type", "widget": "noSuchInput", "text": "abc"})", true,
                      "type on A: no input field noSuchInput (widgets: "},
        ActionFailure{"GrantOfAnItemOutsideTheCatalogue",
                      R"({"at": 1, "dev": "A", "do": "grant", "item": "AK47_Rainbow"})", true,
                      "grant on A: unknown item AK47_Rainbow"},
        ActionFailure{"LeaveOutsideARoom", R"({"at": 1, "dev": "A", "do": "leave"})", true, "not in a room"},
        ActionFailure{"CallThatNeedsAMatch",
                      R"({"at": 1, "dev": "A", "do": "call", "name": "GameController.SpectateNext"})", true,
                      "GameController.SpectateNext needs a match scene"},
        ActionFailure{"CreateWithoutSignIn",
                      R"({"at": 0, "dev": "A", "do": "create", "room": "R", "mode": "Murder", "map": "House"})", false,
                      "still waiting for a sign-in (auto_login is off"},
        ActionFailure{"CreateTwice",
                      R"({"at": 0, "dev": "A", "do": "create", "room": "R", "mode": "Murder", "map": "House"},
                         {"at": 0, "dev": "A", "do": "create", "room": "S", "mode": "Murder", "map": "House"})",
                      true, "already in room \"R\""}),
    [](const auto& param) { return std::string(param.param.name); });

// The four log patterns must match in this order: the registration, the connection, the refused
// login and the join. The create at 1 succeeds because registering already signed Alice in and the
// wrong password at 0.5 does not undo that; her display name at 3 confirms who is playing.
TEST(Actions, SignInByHandThenPlay) {
  // Without auto_login nothing happens until the scenario signs in; a failed
  // login is an outcome for the log, not a broken run.
  const RunReport report = RunText(R"({"latency_ms": 20, "auto_login": false, "devices": ["A"], "steps": [
      {"at": 0, "dev": "A", "do": "register", "user": "Alice", "password": "secret-pass", "email": "alice@example.com"},
      {"at": 0.5, "dev": "A", "do": "login", "user": "Alice", "password": "wrong-pass"},
      {"at": 1, "dev": "A", "do": "create", "room": "R", "mode": "Murder", "map": "House"},
      {"at": 3, "expect": {"dev": "A", "log": [
        {"ev": "backend", "call": "Register", "ok": true},
        {"ev": "connection", "state": "connected"},
        {"ev": "backend", "call": "Login", "ok": false},
        {"ev": "room", "event": "joined", "room": "R"}]}},
      {"at": 3, "expect": {"dev": "A", "player_prop": {"of": "A", "key": "DisplayName"}, "eq": "Alice"}},
      {"at": 3, "expect": {"dev": "A", "round_state": "WaitPlayer"}}
    ]})");
  EXPECT_TRUE(report.failures.empty()) << AllFailures(report);
}

// Follows one message from both ends. A's input must be empty again half a second after sending,
// and B must log the text within a second of it. The expectation for B opens its window at 3,
// although it is listed after the one at 3.5.
TEST(Actions, ChatIsTypedIntoTheChatWindowAndReachesTheRoom) {
  const RunReport report = RunText(R"({"latency_ms": 30, "devices": ["A", "B"], "steps": [
      {"at": 0, "dev": "A", "do": "create", "room": "R", "mode": "Murder", "map": "House"},
      {"at": 0.5, "dev": "B", "do": "join", "room": "R"},
      {"at": 3, "dev": "A", "do": "chat", "text": "hi there"},
      {"at": 3.5, "expect": {"dev": "A", "widget": "chatInput", "text_eq": ""}},
      {"at": 3, "expect": {"dev": "B", "log": {"ev": "chat", "text": "hi there", "long": false}, "within": 1}},
      {"at": 4, "expect": {"dev": "B", "widget": "chatParent", "active": true}}
    ]})");
  EXPECT_TRUE(report.failures.empty()) << AllFailures(report);
}

// Both ends must notice: A logs that B left, and B logs its own lost connection. Each gets a
// window of 15 seconds instead of a check at a fixed moment.
TEST(Actions, AnAbruptDisconnectReachesTheOthers) {
  const RunReport report = RunText(R"({"latency_ms": 30, "devices": ["A", "B"], "steps": [
      {"at": 0, "dev": "A", "do": "create", "room": "R", "mode": "Murder", "map": "House"},
      {"at": 0.5, "dev": "B", "do": "join", "room": "R"},
      {"at": 3, "dev": "B", "do": "disconnect"},
      {"at": 3, "expect": {"dev": "A", "log": {"ev": "player", "event": "left", "of": "B"}, "within": 15}},
      {"at": 3, "expect": {"dev": "B", "log": {"ev": "connection", "state": "disconnected"}, "within": 15}}
    ]})");
  EXPECT_TRUE(report.failures.empty()) << AllFailures(report);
}

// One second after the pause B must be logged as master, and A's log must show the join before the
// leave. A's round state is still None one second after the resume, so resuming does not put it
// back into the match.
TEST(Actions, PausingTheApplicationReachesTheMatch) {
  // A paused master hands the room over and leaves the match.
  const RunReport report = RunText(R"({"latency_ms": 30, "devices": ["A", "B"], "steps": [
      {"at": 0, "dev": "A", "do": "create", "room": "R", "mode": "Murder", "map": "House"},
      {"at": 0.5, "dev": "B", "do": "join", "room": "R"},
      {"at": 3, "dev": "A", "do": "pause"},
      {"at": 4, "expect": {"dev": "B", "log": {"ev": "master", "of": "B"}}},
      {"at": 4, "expect": {"dev": "A", "log": [{"ev": "room", "event": "joined"}, {"ev": "room", "event": "left"}]}},
      {"at": 4, "dev": "A", "do": "resume"},
      {"at": 5, "expect": {"dev": "A", "round_state": "None"}}
    ]})");
  EXPECT_TRUE(report.failures.empty()) << AllFailures(report);
}

}  // namespace
}  // namespace tavro::sim
