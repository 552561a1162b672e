#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavro::app {

// One bot at the end of the demo: its score as the room shows it, and what its
// account gained on the backend during the match (none when a read failed).
struct BotResult {
  std::string name;
  int kills = 0;
  int deaths = 0;
  int points = 0;
  std::optional<long long> xpGained;
  std::optional<long long> coinsGained;
};

// The results as a table with a header row, one line per bot, columns aligned:
//   "bot       kills  deaths  score     xp  coins"
std::vector<std::string> SummaryTable(const std::vector<BotResult>& bots);

// The results as JSON lines, one object per bot.
std::vector<std::string> SummaryJson(const std::vector<BotResult>& bots);

}  // namespace tavro::app
