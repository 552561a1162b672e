/*
 * Formats the bots' results as lines of text, either an aligned table for people or one JSON
 * object per bot for programs. Both forms keep an unknown gain apart from a gain of 0.
 */
#include "apps/tavro/demo_summary.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tavro::app {
namespace {

// A gain as the table shows it: signed, "-" when unknown.
std::string Gain(const std::optional<long long>& gain) { return gain ? fmt::format("{:+d}", *gain) : "-"; }

// An unknown gain becomes JSON null, so the key is present in every object.
nlohmann::json GainJson(const std::optional<long long>& gain) { return gain ? nlohmann::json(*gain) : nullptr; }

}  // namespace

std::vector<std::string> SummaryTable(const std::vector<BotResult>& bots) {
  // Starts at the width of the heading "bot" and grows to the longest name: with "Dmitri" the
  // column is 6 wide.
  std::size_t nameWidth = 3;
  for (const auto& bot : bots) nameWidth = std::max(nameWidth, bot.name.size());
  std::vector<std::string> lines;
  lines.push_back(fmt::format("{:<{}}  {:>5}  {:>6}  {:>5}  {:>6}  {:>5}", "bot", nameWidth, "kills", "deaths", "score",
                              "xp", "coins"));
  for (const auto& bot : bots) {
    lines.push_back(fmt::format("{:<{}}  {:>5}  {:>6}  {:>5}  {:>6}  {:>5}", bot.name, nameWidth, bot.kills, bot.deaths,
                                bot.points, Gain(bot.xpGained), Gain(bot.coinsGained)));
  }
  return lines;
}

std::vector<std::string> SummaryJson(const std::vector<BotResult>& bots) {
  std::vector<std::string> lines;
  for (const auto& bot : bots) {
    // dump() without an indent keeps the object on one line, and nlohmann::json sorts the keys by
    // name, so "coins" comes before "kills".
    lines.push_back(nlohmann::json{{"bot", bot.name},
                                   {"kills", bot.kills},
                                   {"deaths", bot.deaths},
                                   {"score", bot.points},
                                   {"xp", GainJson(bot.xpGained)},
                                   {"coins", GainJson(bot.coinsGained)}}
                        .dump());
  }
  return lines;
}

}  // namespace tavro::app
