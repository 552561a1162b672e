/*
 * Checks the text that the demo prints: rich-text stripping, the event transcript and the result
 * table. The first suite runs StripRichText over a table of inputs. The transcript test feeds a
 * hand-made log of two devices through Transcript twice, once as readable lines and once as JSON,
 * and holds the JSON run to the same number of entries. The summary test does the like for bot
 * results, with one bot whose account values are absent.
 */
#include <string>

#include <gtest/gtest.h>

#include "apps/tavro/demo_summary.h"
#include "apps/tavro/demo_transcript.h"

namespace tavro::app {
namespace {

struct StripCase {
  const char* text;
  const char* shown;
};

class StripRichTextTest : public testing::TestWithParam<StripCase> {};

TEST_P(StripRichTextTest, ShowsTheTextWithoutItsTags) { EXPECT_EQ(StripRichText(GetParam().text), GetParam().shown); }

// Only a whole recognised tag goes: <<b>> loses its inner <b>, and the two brackets left over stay
// as <> without being read again as a tag. Each control character becomes one question mark, so
// the rest of an escape sequence stays visible as plain text.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripRichTextTest,
    testing::Values(StripCase{"plain text", "plain text"}, StripCase{"", ""},
                    StripCase{"<b>Murderer</b> won", "Murderer won"},
                    StripCase{"<size=45><color=#DB3333>Anna</color></size> killed Boris", "Anna killed Boris"},
                    StripCase{"Kill from <b>Kabar</b>", "Kill from Kabar"},
                    StripCase{"<i>quiet</i> <B>loud</B>", "quiet loud"}, StripCase{"<color=red>red</color>", "red"},
                    // Angle brackets that are not tags are the text's own.
                    StripCase{"a < b and c > d", "a < b and c > d"}, StripCase{"<3 <3", "<3 <3"},
                    StripCase{"<bold>x</bold>", "<bold>x</bold>"}, StripCase{"</color=#FFFFFF>x", "</color=#FFFFFF>x"},
                    StripCase{"<b", "<b"}, StripCase{"<<b>>", "<>"},
                    // Control characters would drive the terminal.
                    StripCase{"evil\x1b[2Jname\n", "evil?[2Jname?"}, StripCase{"tab\there\x7f", "tab?here?"},
                    StripCase{"Ünïcødé <b>ok</b>", "Ünïcødé ok"}));

sim::LoggedEvent Event(double t, std::string dev, std::string ev, nlohmann::json fields) {
  return {t, std::move(dev), std::move(ev), std::move(fields)};
}

TEST(Transcript, TakesTheSharedFeedFromTheObserverAndThePanelsFromEveryDevice) {
  const std::vector<sim::LoggedEvent> events = {
      Event(1.0, "Anna", "round_state", {{"state", "BeforeRound"}}),
      Event(1.0, "Boris", "round_state", {{"state", "BeforeRound"}}),
      Event(2.0, "Boris", "status", {{"text", "<color=#FF0000>Anna</color> killed Boris"}}),
      Event(2.0, "Anna", "status", {{"text", "<color=#FF0000>Anna</color> killed Boris"}}),
      Event(2.5, "Anna", "chat", {{"name", "Anna"}, {"text", "hi"}, {"colour", "#FFFFFF"}, {"long", false}}),
      Event(2.5, "Boris", "kill_popup",
            {{"killer", "Anna"}, {"weapon", "Kill from <b>Kabar</b>"}, {"respawn", 5}, {"find_killer", true}}),
      Event(2.6, "Boris", "damage", {{"victim", 2}, {"amount", 100}, {"weapon", "Kabar"}, {"by", 1}}),
      Event(9.0, "Anna", "end_round",
            {{"headline", "<b>Murderer won</b>"}, {"status", "VICTORY"}, {"reward", "+100 xp    +10 sc"}}),
      Event(9.0, "Boris", "end_round",
            {{"headline", "<b>Murderer won</b>"}, {"status", "DEFEAT"}, {"reward", "+35 xp    +5 sc"}}),
  };
  // Nine events give six lines. Boris's copies of the round state and the status are dropped
  // because Anna is the observer, and the damage event has no line at all. The kill popup and both
  // end panels stay, whichever device logged them; VICTORY and DEFEAT are shown as WIN and LOSE.
  const std::vector<std::string> expected = {
      "[    1.00] round   BeforeRound",
      "[    2.00] status  Anna killed Boris",
      "[    2.50] chat    Anna: hi",
      "[    2.50] killed  Boris    by Anna, Kill from Kabar, respawn in 5 s",
      "[    9.00] end     Anna     WIN   Murderer won  +100 xp    +10 sc",
      "[    9.00] end     Boris    LOSE  Murderer won  +35 xp    +5 sc",
  };
  EXPECT_EQ(Transcript(events, "Anna", false), expected);

  // As JSON the same events come out as log lines with the game's own texts.
  const auto json = Transcript(events, "Anna", true);
  // Fatal, because the checks below index into the entries up to 5.
  ASSERT_EQ(json.size(), expected.size());
  EXPECT_EQ(nlohmann::json::parse(json[1])["text"], "<color=#FF0000>Anna</color> killed Boris");
  EXPECT_EQ(nlohmann::json::parse(json[5])["dev"], "Boris");
}

TEST(Summary, AlignsTheColumnsAndShowsAnUnreadAccountAsUnknown) {
  // Hugo has no xp or coins value, which is different from zero: the table shows a dash for him,
  // whereas a known amount gets a plus sign, as 70 becomes +70.
  const std::vector<BotResult> bots = {
      {"Anna", 3, 1, 20, 200, 20}, {"Dmitri", 0, 2, 0, 70, 10}, {"Hugo", 1, 1, 5, std::nullopt, std::nullopt}};
  const std::vector<std::string> expected = {
      "bot     kills  deaths  score      xp  coins",
      "Anna        3       1     20    +200    +20",
      "Dmitri      0       2      0     +70    +10",
      "Hugo        1       1      5       -      -",
  };
  EXPECT_EQ(SummaryTable(bots), expected);
  EXPECT_EQ(nlohmann::json::parse(SummaryJson(bots)[2])["xp"], nullptr);
}

}  // namespace
}  // namespace tavro::app
