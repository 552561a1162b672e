/*
 * Builds the object trees of leaderboard tabs and player rows and hands back the component that
 * holds handles to their widgets. Both Create methods follow the same pattern: the background sits
 * on the element's own object, and labels and icons on children of it. A tab's label also serves
 * as its data, since the statistic's name is read back from the label and not stored apart.
 */
#include "game/social/leaderboard_elements.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {

namespace {

// How many placeAward texts each tab gets.
constexpr int kAwardedPlaces = 3;

}  // namespace

// Only the name is filled in here; the timer and award texts are created without content, and
// colours are left to the setters.
LeaderboardListElement& LeaderboardListElement::Create(engine::Device& device, engine::GameObject& parent,
                                                       const std::string& statistic) {
  engine::GameObject& tab = device.CreateObject("LeaderboardListElement", &parent);
  auto& element = tab.AddComponent<LeaderboardListElement>();
  element.background = tab.AddComponent<engine::Image>();
  element.button = tab.AddComponent<engine::Button>();
  element.leaderboardName = device.CreateObject("leaderboardName", &tab).AddComponent<engine::Text>();
  element.leaderboardName->SetText(statistic);
  element.endTimer = device.CreateObject("endTimer", &tab).AddComponent<engine::Text>();
  element.awardIcon = device.CreateObject("awardIcon", &tab).AddComponent<engine::Image>();
  for (int i = 0; i < kAwardedPlaces; ++i) {
    element.placeAward.emplace_back(device.CreateObject("placeAward", &tab).AddComponent<engine::Text>());
  }
  return element;
}

// Changing the label's text also changes which statistic is requested. Without a label the name is
// empty.
std::string LeaderboardListElement::GetStatisticName() const {
  return leaderboardName ? leaderboardName->text() : std::string();
}

std::string LeaderboardListElement::GetLeaderboardHeader() const {
  std::string header = GetStatisticName();
  // Works byte by byte, so "weekly wins" becomes "WEEKLY WINS". The lambda takes unsigned char
  // because std::toupper is undefined for negative values other than EOF, which a plain char can
  // hold.
  std::transform(header.begin(), header.end(), header.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return header;
}

// Tints the award icon and the place texts together, skipping handles that are empty.
void LeaderboardListElement::SetAwarColor(const glm::vec4& color) {
  if (awardIcon) awardIcon->SetColor(color);
  for (const auto& text : placeAward) {
    if (text) text->SetColor(color);
  }
}

void LeaderboardListElement::SetBackgroundColor(const glm::vec4& color) {
  if (background) background->SetColor(color);
}

// Leaves the row without player data, so that one row can be filled again for different entries.
LeaderboardPlayersListElement& LeaderboardPlayersListElement::Create(engine::Device& device,
                                                                     engine::GameObject& parent) {
  engine::GameObject& row = device.CreateObject("LeaderboardPlayersListElement", &parent);
  auto& element = row.AddComponent<LeaderboardPlayersListElement>();
  element.background = row.AddComponent<engine::Image>();
  element.avatar = device.CreateObject("avatar", &row).AddComponent<engine::Image>();
  element.number = device.CreateObject("number", &row).AddComponent<engine::Text>();
  element.playerName = device.CreateObject("playerName", &row).AddComponent<engine::Text>();
  element.value = device.CreateObject("value", &row).AddComponent<engine::Text>();
  return element;
}

}  // namespace tavro::game
