/*
 * Runs a table of strings through HasControlCharacters and ForLog to pin down which bytes count as
 * control characters and how each is written in a log.
 */
#include "services/roomd/client_text.h"

#include <gtest/gtest.h>

namespace tavro::roomd {
namespace {

TEST(ClientTextTest, ControlCharactersAreFoundAndEscaped) {
  // Quotes and backslashes are escaped without counting as control characters. The two-byte U+0085
  // counts, U+00A0 does not.
  const struct {
    std::string text;
    bool hasControl;
    std::string logged;
  } cases[] = {
      {"Room 1", false, "Room 1"},
      {"Zoë's \"room\"", false, R"(Zoë's \"room\")"},
      {"back\\slash", false, R"(back\\slash)"},
      {"a\nb\rc\td", true, R"(a\nb\rc\td)"},
      {std::string("nul\0end", 7), true, R"(nul\x00end)"},
      {"esc\x1b[31m del\x7f", true, R"(esc\x1b[31m del\x7f)"},
      {"next\xc2\x85line", true, R"(next\u0085line)"},
      {"nbsp\xc2\xa0ok", false, "nbsp\xc2\xa0ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    EXPECT_EQ(HasControlCharacters(c.text), c.hasControl);
    EXPECT_EQ(ForLog(c.text), c.logged);
  }
}

}  // namespace
}  // namespace tavro::roomd
