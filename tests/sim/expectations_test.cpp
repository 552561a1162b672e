/*
 * Checks the parts of the simulator that judge and record a run, without starting any device:
 * comparing JSON values, matching logged events, and writing events as text. A table of cases goes
 * through one parameterised test, while small builders make the events and matchers for the rest.
 * The values are written as JSON text, so number forms such as 2 and 2.0 stay distinct until the
 * code under test compares them.
 */
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apps/tavro/sim/event_log.h"
#include "apps/tavro/sim/expectations.h"
#include "game/launcher/game_operations.h"

namespace tavro::sim {
namespace {

using nlohmann::json;

// `actual` and `expected` are JSON source and are parsed only in the test, so a text value needs
// its own quotes inside the C++ string.
struct ComparisonCase {
  Comparison op;
  const char* actual;
  const char* expected;
  bool holds;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ComparisonCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const ComparisonCase& c, std::ostream* out) {
  *out << c.actual << " " << ComparisonName(c.op) << " " << c.expected;
}

class Comparisons : public ::testing::TestWithParam<ComparisonCase> {};

// Cases that must not hold are checked as strictly as those that must, since the result is
// compared with `holds`.
TEST_P(Comparisons, HoldAsWritten) {
  const auto& c = GetParam();
  EXPECT_EQ(Compare(c.op, json::parse(c.actual), json::parse(c.expected)), c.holds)
      << c.actual << " " << ComparisonName(c.op) << " " << c.expected;
}

// Gt and Lt hold only between two numbers: null is not above -1, and true is not below 2. Being
// equal satisfies neither. Ne follows the same number rule as Eq, so 1 and 1.0 do not differ. In
// looks for the value among the elements of a list, so an empty list holds nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Comparisons,
    ::testing::Values(
        // Numbers by value, whatever their JSON form.
        ComparisonCase{Comparison::Eq, "2", "2", true}, ComparisonCase{Comparison::Eq, "2", "2.0", true},
        ComparisonCase{Comparison::Eq, "0.1", "0.1", true}, ComparisonCase{Comparison::Eq, "2", "3", false},
        // No conversion between kinds: a text is not a number, false is not 0.
        ComparisonCase{Comparison::Eq, "\"2\"", "2", false}, ComparisonCase{Comparison::Eq, "false", "0", false},
        ComparisonCase{Comparison::Eq, "\"BeforeRound\"", "\"BeforeRound\"", true},
        // An absent value is null.
        ComparisonCase{Comparison::Eq, "null", "null", true}, ComparisonCase{Comparison::Eq, "null", "0", false},
        ComparisonCase{Comparison::Eq, "[1, 2]", "[1.0, 2]", true},
        ComparisonCase{Comparison::Eq, "[1, 2]", "[2, 1]", false},
        ComparisonCase{Comparison::Eq, "{\"actor\": 2}", "{\"actor\": 2.0}", true},
        ComparisonCase{Comparison::Ne, "1", "2", true}, ComparisonCase{Comparison::Ne, "1", "1.0", false},
        ComparisonCase{Comparison::Ne, "null", "1", true}, ComparisonCase{Comparison::In, "2", "[1, 2]", true},
        ComparisonCase{Comparison::In, "3", "[1, 2]", false}, ComparisonCase{Comparison::In, "null", "[1, 2]", false},
        ComparisonCase{Comparison::In, "1", "[]", false}, ComparisonCase{Comparison::Gt, "3", "2", true},
        ComparisonCase{Comparison::Gt, "2", "2", false}, ComparisonCase{Comparison::Gt, "2.5", "2", true},
        ComparisonCase{Comparison::Gt, "\"3\"", "2", false}, ComparisonCase{Comparison::Gt, "null", "-1", false},
        ComparisonCase{Comparison::Lt, "1", "2", true}, ComparisonCase{Comparison::Lt, "2", "2", false},
        ComparisonCase{Comparison::Lt, "true", "2", false}));

// Time and device are fixed because Matcher() sets no condition on either.
LoggedEvent Event(const char* ev, const char* fields) { return LoggedEvent{1.0, "A", ev, json::parse(fields)}; }

// Values in `equal` are compared as JSON, while `patterns` are regular expressions searched for in
// a field.
LogMatcher Matcher(const char* ev, std::vector<std::pair<std::string, json>> equal,
                   std::vector<std::pair<std::string, std::string>> patterns = {}) {
  LogMatcher matcher;
  matcher.ev = ev;
  matcher.equal = std::move(equal);
  // Pattern keeps the source text beside the compiled expression. A malformed source throws
  // std::regex_error here, before any matching.
  for (auto& [field, source] : patterns) matcher.patterns.emplace_back(field, Pattern{source, std::regex(source)});
  return matcher;
}

// The kind and each listed condition must hold together; a matcher with no conditions accepts any
// event of its kind.
TEST(LogMatching, KindFieldsAndPatterns) {
  const LoggedEvent status = Event("status", R"({"text": "<b>Alice</b> connected"})");
  const LoggedEvent rpc = Event("rpc", R"({"method": "PhotonStartTimer", "args": [10.0], "from": 1})");

  EXPECT_TRUE(Matches(Matcher("status", {}), status));
  EXPECT_FALSE(Matches(Matcher("chat", {}), status)) << "another kind";
  EXPECT_TRUE(Matches(Matcher("status", {}, {{"text", "connected$"}}), status)) << "a pattern searches the text";
  // The text begins with "<b>", so the anchored pattern fails although the word occurs later.
  EXPECT_FALSE(Matches(Matcher("status", {}, {{"text", "^connected"}}), status));
  EXPECT_FALSE(Matches(Matcher("status", {}, {{"name", "."}}), status)) << "a pattern on a missing field";
  EXPECT_TRUE(Matches(Matcher("rpc", {{"args", json::parse("[10]")}, {"from", 1}}), rpc)) << "numbers by value";
  EXPECT_FALSE(Matches(Matcher("rpc", {{"from", 2}}), rpc));
  EXPECT_FALSE(Matches(Matcher("rpc", {{"view", 1}}), rpc)) << "an equality on a missing field";
  // The field is a list, so the pattern runs over its JSON text, which begins with "[10". The
  // doubled backslash reaches the expression as one, making the bracket literal.
  EXPECT_TRUE(Matches(Matcher("rpc", {}, {{"args", "^\\[10"}}), rpc)) << "non-text fields match by their JSON";
}

TEST(EventLogLines, TimeWithThreeDecimalsThenDeviceKindAndFields) {
  EventLog log;
  log.Add(12.35, "B", "room_prop", {{"key", "RoundState"}, {"value", "BeforeRound"}});
  // The whole line is compared, so the padding of 12.35 to 12.350, the spaces after colons and
  // commas, and the order of the fields are all fixed.
  EXPECT_EQ(EventLog::Line(log.Events().back()),
            R"({"t": 12.350, "dev": "B", "ev": "room_prop", "key": "RoundState", "value": "BeforeRound"})");
}

TEST(EventLogLines, RandomIdsAreWrittenAsTheirAliasEverywhere) {
  EventLog log;
  log.AddAlias("9F2C01AB", "id:B");
  // The alias is registered before this call, and the stored fields already carry it, so Add()
  // makes the replacement and not just Line(). It reaches inside lists too: `args` is an array
  // whose second element is the id.
  log.Add(0.5, "A", "player_prop", {{"key", "PlayFabId"}, {"value", "9F2C01AB"}, {"args", {"x", "9F2C01AB"}}});
  const auto& fields = log.Events().back().fields;
  EXPECT_EQ(fields["value"], "id:B");
  EXPECT_EQ(fields["args"][1], "id:B");
  // Only a whole value is an id; a text that merely holds one stays as it is.
  log.Add(0.5, "A", "status", {{"text", "9F2C01AB joined"}});
  EXPECT_EQ(log.Events().back().fields["text"], "9F2C01AB joined");
  EXPECT_EQ(log.OfDevice("A").size(), 2u);
  // A device that logged nothing gives an empty list, not an error.
  EXPECT_TRUE(log.OfDevice("C").empty());
}

TEST(PropertyValues, FloatsLogByTheirShortestForm) {
  // Widened to a double, 0.1f would print as 0.10000000149011612, so the conversion has to go by
  // the shortest text that identifies the float.
  EXPECT_EQ(game::PropertyValueToJson(protocol::PropertyValue(0.1f)).dump(), "0.1");
  EXPECT_EQ(game::PropertyValueToJson(protocol::PropertyValue(std::int32_t{3})).dump(), "3");
  EXPECT_EQ(game::PropertyValueToJson(protocol::PropertyValue(std::vector<int>{1, 2})).dump(), "[1,2]");
}

}  // namespace
}  // namespace tavro::sim
