/*
 * Tests the reader of the lobby content against the JSON that ships with the game and against a
 * table of broken texts. The helper parses a text and hands its root object to the reader, so a
 * test can state its input inline. A broken text counts as refused only when a ContentError
 * carries the expected JSON path and a reason holding the expected words.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "game/lobby/lobby_content.h"
#include "match_fixture.h"
#include "platform/engine/content/content_error.h"
#include "platform/engine/content/content_reader.h"

namespace tavro::game {
namespace {

LobbyContent Read(const std::string& text) {
  return ReadLobbyContent(engine::ParseContent(text, "CreateServer.json").AsObject());
}

TEST(LobbyContentTest, TheShippedSubModesAreAtLeastTwoAndOfferEasy) {
  const LobbyContent content = LoadLobbyContent(testing::ShippedContentDir() / "lobby");
  ASSERT_GE(content.gameSubModes.size(), 2u);
  EXPECT_NE(std::find(content.gameSubModes.begin(), content.gameSubModes.end(), "Easy"), content.gameSubModes.end());
}

TEST(LobbyContentTest, MalformedSubModesAreRefusedAtTheirPath) {
  struct Case {
    const char* text;
    const char* path;
    const char* reason;
  };
  const Case cases[] = {
      {R"({"gameSubModes": ["Easy"]})", "/gameSubModes", "at least 2"},
      {R"({"gameSubModes": ["Easy", ""]})", "/gameSubModes/1", "needs a name"},
      {R"({"gameSubModes": ["Easy", "Easy"]})", "/gameSubModes/1", "named twice"},
      {R"({"gameSubModes": ["Easy", 3]})", "/gameSubModes/1", ""},
      {R"({"gameSubModes": ["Easy", "Normal"], "extra": 1})", "/extra", "unknown"},
      {R"({})", "/gameSubModes", "missing"},
  };
  for (const Case& c : cases) {
    try {
      Read(c.text);
      // Reached only when Read did not throw; without it, a broken text that was accepted would
      // pass silently.
      ADD_FAILURE() << c.text << " was taken";
    } catch (const engine::ContentError& error) {
      EXPECT_EQ(error.path(), c.path) << c.text;
      EXPECT_NE(error.reason().find(c.reason), std::string::npos) << c.text << ": " << error.reason();
    }
  }
  // A valid text has to pass too, or a reader that refuses everything would satisfy the table. The
  // comparison also fixes the order of the names.
  EXPECT_EQ(Read(R"({"gameSubModes": ["Easy", "Normal"]})").gameSubModes, (std::vector<std::string>{"Easy", "Normal"}));
}

}  // namespace
}  // namespace tavro::game
