/*
 * Checks the scenario parser alone, without running anything. Broken texts go through one table
 * and must be refused with a content error that names the file, the place and the reason. One
 * well-formed scenario is then read back field by field, including defaults, unit conversion and
 * per-device links. Places are written as JSON pointers with indices from 0, so /steps/0/at is the
 * `at` member of the first step.
 */
#include <string>

#include <gtest/gtest.h>

#include "apps/tavro/sim/scenario.h"
#include "platform/engine/content/content_error.h"
#include "tests/sim/sim_test_support.h"

namespace tavro::sim {
namespace {

using support::Operations;

// The file name is only a label that errors must carry. The registry lets the parser refuse a
// `call` with an unknown operation before anything runs.
Scenario Parse(const std::string& text) { return ParseScenario(text, "test.json", Operations()); }

// A scenario with devices A and B around one step.
std::string WithStep(const std::string& step) { return R"({"devices": ["A", "B"], "steps": [)" + step + "]}"; }

struct BadScenario {
  const char* name;
  // Owns its characters, unlike the other fields, because WithStep builds the text at run time and
  // a pointer into it would dangle.
  std::string text;
  // Compared in full. A missing member is reported under the path it would have had, as in
  // /steps/0/at, while a clash between members is reported under the object that holds them, as in
  // /steps/0.
  const char* path;
  // Only a piece of the message, so the wording around it can change without breaking the table.
  const char* reason;
};

void PrintTo(const BadScenario& bad, std::ostream* out) { *out << bad.name; }

class ScenarioErrors : public ::testing::TestWithParam<BadScenario> {};

// Catches engine::ContentError alone. An exception of another type escapes the body and fails the
// test, and so does a text that parses.
TEST_P(ScenarioErrors, NameThePathAndTheReason) {
  const BadScenario& bad = GetParam();
  try {
    Parse(bad.text);
    FAIL() << "accepted: " << bad.text;
  } catch (const engine::ContentError& error) {
    EXPECT_EQ(error.file(), "test.json");
    EXPECT_EQ(error.path(), bad.path) << error.what();
    EXPECT_NE(error.reason().find(bad.reason), std::string::npos) << error.what();
  }
}

// The numeric rows use values just outside or well past a limit: loss 1 against at most 0.9,
// max_players 0 against at least 1, expect_exit 3 against at most 2. MisspeltField shows that
// missing members are reported before unknown ones: "romo" in place of "room" is answered with the
// missing /steps/0/room. FieldOfAnotherAction gives join all it needs, so there the surplus `text`
// is what gets reported.
INSTANTIATE_TEST_SUITE_P(
    Table, ScenarioErrors,
    ::testing::Values(
        BadScenario{"NotJson", R"({"devices": ["A"], "steps": [)", "/", "line"},
        BadScenario{"NoDevices", R"({"steps": []})", "/devices", "missing member"},
        BadScenario{"EmptyDeviceList", R"({"devices": [], "steps": []})", "/devices", "at least 1"},
        BadScenario{"DeviceTwice", R"({"devices": ["A", "A"], "steps": []})", "/devices/1", "listed twice"},
        BadScenario{"DeviceName", R"({"devices": ["A B"], "steps": []})", "/devices/0", "1 to 15 letters"},
        BadScenario{"UnknownTopMember", R"({"devices": ["A"], "steps": [], "sead": 3})", "/sead", "unknown member"},
        BadScenario{"CertainLoss", R"({"devices": ["A"], "loss": 1, "steps": []})", "/loss", "at most 0.9"},
        BadScenario{"LinkOfNobody", R"({"devices": ["A"], "links": {"Z": {}}, "steps": []})", "/links/Z",
                    "unknown device \"Z\""},
        BadScenario{"StepWithoutTime", WithStep(R"({"dev": "A", "do": "leave"})"), "/steps/0/at", "missing member"},
        BadScenario{"NegativeTime", WithStep(R"({"at": -1, "dev": "A", "do": "leave"})"), "/steps/0/at", "at least 0"},
        BadScenario{"ActionAndExpectation",
                    WithStep(R"({"at": 0, "dev": "A", "do": "leave", "expect": {"dev": "A", "room_prop": "X"}})"),
                    "/steps/0", "either \"do\" or \"expect\""},
        BadScenario{"UnknownAction", WithStep(R"({"at": 0, "dev": "A", "do": "jmup"})"), "/steps/0/do",
                    "unknown name \"jmup\""},
        BadScenario{"UnknownDevice", WithStep(R"({"at": 0, "dev": "Z", "do": "leave"})"), "/steps/0/dev",
                    "unknown device \"Z\" (devices: A, B)"},
        BadScenario{"ActionWithoutDevice", WithStep(R"({"at": 0, "do": "leave"})"), "/steps/0/dev", "missing member"},
        BadScenario{"MisspeltField", WithStep(R"({"at": 0, "dev": "A", "do": "join", "romo": "R"})"), "/steps/0/room",
                    "missing member"},
        BadScenario{"FieldOfAnotherAction",
                    WithStep(R"({"at": 0, "dev": "A", "do": "join", "room": "R", "text": "x"})"), "/steps/0/text",
                    "unknown member"},
        BadScenario{"EmptyRoomName",
                    WithStep(R"({"at": 0, "dev": "A", "do": "create", "room": "", "mode": "Murder", "map": "House"})"),
                    "/steps/0/room", "must not be empty"},
        BadScenario{
            "CapacityOutOfRange",
            WithStep(
                R"({"at": 0, "dev": "A", "do": "create", "room": "R", "mode": "Murder", "map": "House", "max_players": 0})"),
            "/steps/0/max_players", "between 1 and 64, got 0"},
        BadScenario{"UnknownOperation",
                    WithStep(R"({"at": 0, "dev": "A", "do": "call", "name": "GameController.Fly"})"), "/steps/0/name",
                    "unknown operation \"GameController.Fly\""},
        BadScenario{"CallArgsNotArray",
                    WithStep(R"({"at": 0, "dev": "A", "do": "call", "name": "GameController.SendChat", "args": "hi"})"),
                    "/steps/0/args", "array"},
        BadScenario{"EmptyInput", WithStep(R"({"at": 0, "dev": "A", "do": "input"})"), "/steps/0", "changes move"},
        BadScenario{"MoveOutOfRange", WithStep(R"({"at": 0, "dev": "A", "do": "input", "move": [2, 0]})"),
                    "/steps/0/move/0", "at most 1"},
        BadScenario{"LookAtNobody", WithStep(R"({"at": 0, "dev": "A", "do": "input", "look_at": "Z"})"),
                    "/steps/0/look_at", "unknown device"},
        BadScenario{"ReloadFalse", WithStep(R"({"at": 0, "dev": "A", "do": "input", "reload": false})"),
                    "/steps/0/reload", "a press"},
        BadScenario{"TwoThingsExpected",
                    WithStep(R"({"at": 0, "expect": {"dev": "A", "room_prop": "X", "log": {"ev": "chat"}}})"),
                    "/steps/0/expect", "exactly one of"},
        BadScenario{"NothingExpected", WithStep(R"({"at": 0, "expect": {"dev": "A", "eq": 1}})"), "/steps/0/expect",
                    "exactly one of"},
        BadScenario{"ExpectationWithoutDevice", WithStep(R"({"at": 0, "expect": {"room_prop": "X"}})"),
                    "/steps/0/expect/dev", "missing member"},
        BadScenario{"PlayerOfNobody",
                    WithStep(R"({"at": 0, "expect": {"dev": "A", "player_prop": {"of": "Z", "key": "TeamId"}}})"),
                    "/steps/0/expect/player_prop/of", "unknown device"},
        BadScenario{"GreaterThanText",
                    WithStep(R"({"at": 0, "expect": {"dev": "A", "room_prop": "Round", "gt": "2"}})"),
                    "/steps/0/expect/gt", "number"},
        BadScenario{"InWithoutList", WithStep(R"({"at": 0, "expect": {"dev": "A", "room_prop": "Round", "in": 2}})"),
                    "/steps/0/expect/in", "array"},
        BadScenario{"UnknownRoundState", WithStep(R"({"at": 0, "expect": {"dev": "A", "round_state": "Playing"}})"),
                    "/steps/0/expect/round_state", "not a round state"},
        BadScenario{"RoundStateOrdered", WithStep(R"({"at": 0, "expect": {"dev": "A", "round_state": true, "gt": 2}})"),
                    "/steps/0/expect", "eq, in or ne"},
        BadScenario{"WidgetWithoutCheck", WithStep(R"({"at": 0, "expect": {"dev": "A", "widget": "timer"}})"),
                    "/steps/0/expect", "needs text_eq"},
        BadScenario{"BadPattern",
                    WithStep(R"({"at": 0, "expect": {"dev": "A", "log": {"ev": "chat", "text_re": "(("}}})"),
                    "/steps/0/expect/log/text_re", "regular expression"},
        BadScenario{"LogWithoutKind", WithStep(R"({"at": 0, "expect": {"dev": "A", "log": {"text": "hi"}}})"),
                    "/steps/0/expect/log", "\"ev\""},
        BadScenario{"LogCountNotWhole",
                    WithStep(R"({"at": 0, "expect": {"dev": "A", "log": {"ev": "chat"}, "eq": 1.5}})"),
                    "/steps/0/expect", "whole numbers"},
        BadScenario{"SequenceWithCount",
                    WithStep(R"({"at": 0, "expect": {"dev": "A", "log": [{"ev": "chat"}], "eq": 1}})"),
                    "/steps/0/expect", "sequence"},
        BadScenario{"ExitCodeOutOfRange", R"({"devices": ["A"], "steps": [], "expect_exit": 3})", "/expect_exit",
                    "between 0 and 2"}),
    [](const auto& param) { return std::string(param.param.name); });

// Each step's `what` holds either an Action or an Expectation. std::get throws when the step was
// read as the other kind, so a wrong classification fails the test at that line.
TEST(ScenarioParse, ReadsDefaultsLinksAndEveryKindOfStep) {
  const Scenario scenario = Parse(R"({
    "seed": 9, "latency_ms": 40, "jitter_ms": 5, "devices": ["A", "B"], "auto_login": false,
    "links": {"B": {"loss": 0.05}},
    "steps": [
      {"at": 1.25, "dev": "A", "do": "create", "room": "R1", "mode": "Murder", "map": "House"},
      {"at": 2, "dev": "B", "do": "input", "move": [0, 1], "look_at": "A", "fire": true},
      {"at": 3, "dev": "B", "do": "call", "name": "GameController.CreatePlayer", "args": [1, true, 0]},
      {"at": 4, "do": "wait", "seconds": 2},
      {"at": 5, "expect": {"dev": "A", "log": [{"ev": "chat", "text_re": "^hi"}, {"ev": "status", "text": "x"}]}},
      {"at": 6, "expect": {"dev": "A", "round_state": "StartRound", "not": true, "within": 1.5}}
    ]})");
  EXPECT_EQ(scenario.seed, 9u);
  EXPECT_FALSE(scenario.autoLogin);
  // The text gives milliseconds and the link holds seconds: 40 becomes 0.04 and 5 becomes 0.005.
  EXPECT_DOUBLE_EQ(scenario.link.latency, 0.04);
  EXPECT_DOUBLE_EQ(scenario.link.jitter, 0.005);
  // A device's own link keeps the run's latency and jitter and changes what it names.
  ASSERT_TRUE(scenario.links.contains("B"));
  EXPECT_DOUBLE_EQ(scenario.links.at("B").latency, 0.04);
  EXPECT_DOUBLE_EQ(scenario.links.at("B").loss, 0.05);
  // Has to be an ASSERT, because the steps are indexed up to 5 below.
  ASSERT_EQ(scenario.steps.size(), 6u);

  const auto& create = std::get<Action>(scenario.steps[0].what);
  EXPECT_DOUBLE_EQ(scenario.steps[0].at, 1.25);
  // The step names no sub-mode, capacity or round duration, so these three values are defaults.
  // Changing a default changes what existing scenarios play.
  EXPECT_EQ(create.subMode, "Normal");
  EXPECT_EQ(create.maxPlayers, 10);
  EXPECT_EQ(create.roundDuration, 1);

  const auto& input = std::get<Action>(scenario.steps[1].what).input;
  // lookAt is wrapped twice, and both layers must be filled before the double dereference below.
  // The ASSERT ends the test before an empty one is read.
  ASSERT_TRUE(input.move && input.lookAt && *input.lookAt && input.fire);
  EXPECT_EQ(input.move->y, 1.0f);
  EXPECT_EQ(std::get<std::string>(**input.lookAt), "A");
  EXPECT_FALSE(input.run) << "controls not named keep what they hold";

  // Arguments stay JSON in the parsed step, with their number, boolean and order kept.
  EXPECT_EQ(std::get<Action>(scenario.steps[2].what).args, nlohmann::json::parse("[1, true, 0]"));
  const auto& wait = std::get<Action>(scenario.steps[3].what);
  // A wait belongs to no device, so its step may omit `dev`, which the table above shows to be an
  // error for leave.
  EXPECT_TRUE(wait.dev.empty());
  EXPECT_DOUBLE_EQ(wait.seconds, 2.0);

  // A list under `log` becomes a sequence with one entry per pattern. A field ending in _re is
  // stored under its bare name among the patterns, so text_re becomes "text", and a plain field
  // goes to `equal`. The `ev` member is not the first entry there, as the "x" shows.
  const auto& sequence = std::get<Expectation>(scenario.steps[4].what);
  ASSERT_EQ(sequence.log.size(), 2u);
  EXPECT_EQ(sequence.log[0].patterns.at(0).first, "text");
  EXPECT_EQ(sequence.log[1].equal.at(0).second, "x");

  const auto& state = std::get<Expectation>(scenario.steps[5].what);
  EXPECT_TRUE(state.negate);
  EXPECT_EQ(state.within, 1.5);
  // The state name given to round_state becomes the value of a single comparator, while `not` and
  // `within` are stored apart from it.
  ASSERT_EQ(state.comparators.size(), 1u);
  EXPECT_EQ(state.comparators[0].value, "StartRound");
  // The parsed step remembers where it stood in the text; the sixth step has index 5.
  EXPECT_EQ(scenario.steps[5].path, "/steps/5");
}

}  // namespace
}  // namespace tavro::sim
