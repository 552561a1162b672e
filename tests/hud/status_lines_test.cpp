/*
 * Checks the exact rich-text markup that the status line builders return for connections, coloured
 * names, kills and the waiting message. Each table row pairs a line built by the real function
 * with the literal string expected, and one parameterised test compares the two. A separate test
 * covers the kill style that gives no line.
 */
#include "game/hud/status_lines.h"

#include <string>

#include <gtest/gtest.h>

namespace tavro::game {
namespace {

// Takes the place of a translator and makes its work visible: the key "kill" comes out as
// "[kill]", so an expected string shows which parts were looked up and which were written as they
// are.
std::string Bracketed(std::string_view key) { return "[" + std::string(key) + "]"; }

const glm::vec4 kRed{1.0f, 0.0f, 0.0f, 1.0f};
// A channel of 0.5 gives 127.5 out of 255 and is expected as 7F, which is 127, so the conversion
// cuts off instead of rounding up to 80. The alpha of 0.2 must leave no trace in the six-digit
// colour.
const glm::vec4 kTeal{0.0f, 0.5f, 0.5f, 0.2f};

struct LineCase {
  const char* name;
  std::string line;
  std::string expected;
};

class StatusLineFormats : public ::testing::TestWithParam<LineCase> {};

TEST_P(StatusLineFormats, AreExactlyAsShown) { EXPECT_EQ(GetParam().line, GetParam().expected); }

// The table is built before the tests run, so the dereferenced StandardKill results must hold a
// value; a style without a line belongs in the separate test below. Case names become part of the
// test names and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusLineFormats,
    ::testing::Values(LineCase{"Connected", StatusLines::Connection(Bracketed, "Ann", true),
                               "<size=45><b>Ann</b></size> [connected]"},
                      LineCase{"Disconnected", StatusLines::Connection(Bracketed, "Ann", false),
                               "<size=45><b>Ann</b></size> [disconnected]"},
                      LineCase{"ColouredBold", StatusLines::Colored("Hi", kRed, true),
                               "<size=45><b><color=#FF0000>Hi</color></b></size>"},
                      LineCase{"ColouredPlain", StatusLines::Colored("Hi", kTeal, false), "<color=#007F7F>Hi</color>"},
                      LineCase{"ColouredKill", StatusLines::ColoredKill(Bracketed, "Ann", kRed, "Bob", kTeal),
                               "<size=45><b><color=#FF0000>Ann</color></b></size> [kill] "
                               "<size=45><b><color=#007F7F>Bob</color></b></size>"},
                      LineCase{"Standart",
                               *StatusLines::StandardKill(KillMessageType::Standart, "Ann", "Bob", "AK47", ""),
                               "<size=45><b>Ann</b></size>  [<b> AK47 </b>]  <size=45><b>Bob</b></size>"},
                      LineCase{"StandartWithSupport",
                               *StatusLines::StandardKill(KillMessageType::Standart, "Ann", "Bob", "AK47", "Cid"),
                               "<size=45><b>Ann + Cid</b></size>  [<b> AK47 </b>]  <size=45><b>Bob</b></size>"},
                      LineCase{"Simple", *StatusLines::StandardKill(KillMessageType::Simple, "Ann", "Bob", "Knife", ""),
                               "<size=45><b>Ann</b></size> <b>Knife</b> <size=45><b>Bob</b></size>"},
                      LineCase{"SimpleWithSupport",
                               *StatusLines::StandardKill(KillMessageType::Simple, "Ann", "Bob", "Knife", "Cid"),
                               "<size=45><b>Ann + Cid</b></size> <b>Knife</b> <size=45><b>Bob</b></size>"},
                      LineCase{"WaitingForPlayers", StatusLines::WaitingForPlayers(Bracketed, 3),
                               "[Waiting for other players] <b>: 3</b>"}),
    [](const auto& param) { return std::string(param.param.name); });

// A supporter's name must not bring a line into being either, hence the second call.
TEST(StatusLines, NoKillLineWithoutAKillMessageStyle) {
  EXPECT_FALSE(StatusLines::StandardKill(KillMessageType::None, "Ann", "Bob", "AK47", "").has_value());
  EXPECT_FALSE(StatusLines::StandardKill(KillMessageType::None, "Ann", "Bob", "AK47", "Cid").has_value());
}

}  // namespace
}  // namespace tavro::game
