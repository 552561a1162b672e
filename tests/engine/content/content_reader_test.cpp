/*
 * Checks that JSON text is read into typed values and that each misuse gives one exact message
 * made of file name, JSON Pointer path and reason. ErrorOf turns a thrown ContentError into its
 * text, so faults can be compared as plain strings. Most faults sit in a table that pairs a small
 * document with the read that trips over it, and a parameterised test runs once per row. Reading a
 * member also marks it as known, which RejectUnknownMembers relies on, so it has to be called
 * after the reads.
 */
#include "platform/engine/content/content_reader.h"

#include <array>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

namespace tavro::engine {
namespace {

enum class Colourway { Plain, Striped };
// The order of the entries shows in the message for a bad name, which lists them as "Plain,
// Striped".
constexpr std::array<EnumName<Colourway>, 2> kColourways = {{
    {"Plain", Colourway::Plain},
    {"Striped", Colourway::Striped},
}};

// The root has to be an object here. The name t.json is what the expected messages begin with.
ContentObject Parse(const std::string& text) { return ParseContent(text, "t.json").AsObject(); }

// Catches ContentError alone, so an exception of another type escapes and fails the test. The
// fallback text matches none of the expected messages, so a missing error shows up as a mismatch.
std::string ErrorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const ContentError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(ContentReader, ReadsTypedMembersWithDefaults) {
  const auto root = Parse(R"({"name": "Arena", "count": -3, "speed": 2, "on": true,
    "at": [1, 2.5, -3], "tint": "#FF800040", "tint3": [0.5, 0.25, 1], "style": "Striped",
    "turn": [0, 0, 2, 0], "list": [1, 2, 3]})");
  EXPECT_EQ(root.String("name"), "Arena");
  EXPECT_EQ(root.Int("count"), -3);
  // A whole number in the document is accepted where a float is asked for.
  EXPECT_FLOAT_EQ(root.Float("speed"), 2.0f);
  EXPECT_TRUE(root.Bool("on"));
  EXPECT_EQ(root.Vec3("at"), glm::vec3(1.0f, 2.5f, -3.0f));
  // Each pair of hex digits is one channel divided by 255: 80 is 128 and 40 is 64. The colour
  // below is given as three numbers and gets alpha 1.
  EXPECT_EQ(root.Colour("tint"), glm::vec4(1.0f, 128.0f / 255.0f, 0.0f, 64.0f / 255.0f));
  EXPECT_EQ(root.Colour("tint3"), glm::vec4(0.5f, 0.25f, 1.0f, 1.0f));
  EXPECT_EQ(root.Enum("style", kColourways), Colourway::Striped);
  // The input has length 2, all of it in the third number, so scaling to unit length leaves z at
  // 1.
  const glm::quat turn = root.Quat("turn");  // normalised
  EXPECT_FLOAT_EQ(turn.z, 1.0f);
  EXPECT_FLOAT_EQ(glm::length(turn), 1.0f);
  // The 3 is the least number of items accepted, not an exact size.
  EXPECT_EQ(root.Array("list", 3).Map([](const ContentValue& v) { return v.AsInt(); }), (std::vector<int>{1, 2, 3}));

  EXPECT_EQ(root.String("missing", "fallback"), "fallback");
  EXPECT_EQ(root.Int("missing", 7), 7);
  EXPECT_EQ(root.Enum("missing", kColourways, Colourway::Plain), Colourway::Plain);
  EXPECT_EQ(root.OptionalArray("missing").Size(), 0u);
  EXPECT_FALSE(root.Optional("missing").has_value());
  // Passes because each member of the document was read above; the defaulted reads of "missing"
  // add no complaint.
  EXPECT_NO_THROW(root.RejectUnknownMembers());
}

TEST(ContentReader, MembersReadsEveryMemberInDocumentOrder) {
  // The names are deliberately out of alphabetical order, so a reader that sorted its members
  // would give a2b1c3 and fail.
  const auto root = Parse(R"({"b": 1, "a": 2, "c": 3})");
  std::string order;
  for (const auto& [name, value] : root.Members()) order += name + std::to_string(value.AsInt());
  EXPECT_EQ(order, "b1a2c3");
  // Walking through Members counts as reading them, so nothing is left over as unknown.
  EXPECT_NO_THROW(root.RejectUnknownMembers());
}

struct ReaderFault {
  // Used as the suffix of the test name, so GoogleTest needs it to be unique in the table and made
  // of letters, digits and underscores.
  const char* name;
  const char* json;
  std::function<void(const ContentObject&)> read;
  const char* message;
};

class ContentReaderFaults : public ::testing::TestWithParam<ReaderFault> {};

TEST_P(ContentReaderFaults, NamesFilePathAndReason) {
  const ReaderFault& fault = GetParam();
  // Parsing happens inside the lambda too, so an error from either step reaches ErrorOf.
  EXPECT_EQ(ErrorOf([&] { fault.read(Parse(fault.json)); }), fault.message);
}

// Paths follow JSON Pointer: list items appear by index from zero, and in member names "/" is
// written ~1 and "~" is written ~0, so "a/b" then "c~d" becomes /a~1b/c~0d.
const ReaderFault kReaderFaults[] = {
    {"string_for_int", R"({"a": "x"})", [](auto& o) { o.Int("a"); }, "t.json: /a: expected integer, got string"},
    {"fraction_for_int", R"({"a": 1.5})", [](auto& o) { o.Int("a"); },
     "t.json: /a: expected integer, got fractional number"},
    {"int_too_large", R"({"a": 3000000000})", [](auto& o) { o.Int("a"); },
     "t.json: /a: integer 3000000000 is out of range"},
    {"int_out_of_range", R"({"a": 12})", [](auto& o) { o.Required("a").AsIntInRange(0, 10); },
     "t.json: /a: must be between 0 and 10, got 12"},
    {"float_too_large", R"({"a": 1e300})", [](auto& o) { o.Float("a"); }, "t.json: /a: number is out of range"},
    {"missing_member", R"({"outer": {}})", [](auto& o) { o.Object("outer").String("inner"); },
     "t.json: /outer/inner: missing member"},
    {"unknown_member", R"({"known": 1, "knwon": 2})",
     [](auto& o) {
       // Reading this member first leaves only the misspelled one to be reported.
       o.Int("known");
       o.RejectUnknownMembers();
     },
     "t.json: /knwon: unknown member"},
    {"nested_vector_item", R"({"p": [{"at": [0, 1, 2]}, {"at": [0, "up", 2]}]})",
     [](auto& o) {
       // The first item is valid, so the index 1 in the path proves that the position is tracked
       // through the loop.
       for (const auto& item : o.Array("p").Items()) item.AsObject().Vec3("at");
     },
     "t.json: /p/1/at/1: expected number, got string"},
    {"short_vector", R"({"at": [1, 2]})", [](auto& o) { o.Vec3("at"); }, "t.json: /at: expected 3 numbers, got 2"},
    {"short_array", R"({"list": [1]})", [](auto& o) { o.Array("list", 2); },
     "t.json: /list: must hold at least 2 items, got 1"},
    {"bad_enum", R"({"style": "Dotted"})", [](auto& o) { o.Enum("style", kColourways); },
     "t.json: /style: unknown name \"Dotted\" (expected one of: Plain, Striped)"},
    {"bad_hex_colour", R"({"c": "#12345G"})", [](auto& o) { o.Colour("c"); },
     "t.json: /c: expected colour \"#RRGGBB\" or \"#RRGGBBAA\", got \"#12345G\""},
    {"zero_quaternion", R"({"q": [0, 0, 0, 0]})", [](auto& o) { o.Quat("q"); },
     "t.json: /q: quaternion has zero length"},
    {"escaped_member_name", R"({"a/b": {"c~d": null}})", [](auto& o) { o.Object("a/b").Bool("c~d"); },
     "t.json: /a~1b/c~0d: expected boolean, got null"},
    {"object_expected", R"({"o": [1]})", [](auto& o) { o.Object("o"); }, "t.json: /o: expected object, got array"},
};

INSTANTIATE_TEST_SUITE_P(Table, ContentReaderFaults, ::testing::ValuesIn(kReaderFaults),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ContentReader, MalformedJsonGivesLineAndColumn) {
  // The third line starts with two spaces, "b" in quotes and another space, which puts the
  // unexpected 2 in column 7.
  EXPECT_EQ(ErrorOf([] { ParseContent("{\n  \"a\": 1,\n  \"b\" 2\n}\n", "bad.json"); }),
            "bad.json: /: malformed JSON at line 3, column 7: syntax error while parsing object separator - "
            "unexpected number literal; expected ':'");
}

TEST(ContentReader, AMemberNamedTwiceInOneObjectIsAContentError) {
  EXPECT_EQ(ErrorOf([] { ParseContent(R"({"a": {"k": 1, "k": 2}})", "twice.json"); }),
            "twice.json: /: member \"k\" appears twice in one object");
  // Names have to be unique only within one object, so the same "k" in two sibling objects is
  // accepted.
  EXPECT_NO_THROW(ParseContent(R"({"a": {"k": 1}, "b": {"k": 2}})", "apart.json"));
}

TEST(ContentReader, NumberBeyondADoubleIsAContentError) {
  // 1e9999 does not fit a double, so parsing itself fails and the path is the root. The 1e300 in
  // the table above does fit and fails only when read as a float.
  EXPECT_EQ(ErrorOf([] { ParseContent("{\"a\": [1e9999]}", "big.json"); }),
            "big.json: /: malformed JSON: a number is too large");
}

TEST(ContentReader, UnreadableFileIsAContentError) {
  const std::string message = ErrorOf([] { ReadContentFile("/nonexistent/x.json"); });
  // Only the start of the message is compared, which leaves room for further detail after it.
  EXPECT_EQ(message.rfind("/nonexistent/x.json: /: cannot open file", 0), 0u) << message;
}

}  // namespace
}  // namespace tavro::engine
