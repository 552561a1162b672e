/*
 * Builds a tabbed ranking screen and fills it from asynchronous backend answers. A tab press or
 * the first Open goes through OpenLeaderboard, which recolours the tabs and calls LoadLeaderboard;
 * a successful answer then ends in ShowEntries. currentLeaderboard ties these steps together: it
 * is the index of the chosen tab, -1 until one is opened, and it decides whether an answer is
 * still wanted when it arrives. Row objects are kept and reused from one answer to the next.
 */
#include "game/social/leaderboard.h"

#include <utility>

#include <spdlog/spdlog.h>

#include "game/account/backend.h"
#include "game/lobby/launcher_palette.h"
#include "game/social/avatar_manager.h"
#include "game/social/leaderboard_elements.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game {

Leaderboard& Leaderboard::Create(engine::Device& device, engine::GameObject* parent,
                                 const std::vector<std::string>& statistics) {
  engine::GameObject& root = device.CreateObject("Leaderboard", parent);
  auto& board = root.AddComponent<Leaderboard>();
  auto& widgets = engine::WidgetRegistry::On(root);
  engine::GameObject& screen = widgets.AddObject("leaderboardPanel");
  board.screen_ = screen;
  engine::GameObject& tabs = device.CreateObject("leaderboardTabs", &screen);
  std::vector<engine::WidgetRef> tabButtons;
  for (std::size_t i = 0; i < statistics.size(); ++i) {
    auto& tab = LeaderboardListElement::Create(device, tabs, statistics[i]);
    tab.SetBackgroundColor(LauncherPalette::deselectedMenuColor);
    board.leaderboards.emplace_back(tab);
    tabButtons.emplace_back(tab.button.Get());
    // The handler keeps the tab's index, so the order of leaderboards must not change after this
    // loop: button 2 opens whatever stands at index 2.
    const int id = static_cast<int>(i);
    board.buttons_.push_back(tab.button->onClick.Subscribe([&board, id] { board.OpenLeaderboard(id); }));
  }
  widgets.RegisterArray("leaderboards", tabButtons);
  board.leaderboardHeader = widgets.Add<engine::Text>("leaderboardHeader", &screen);
  board.leaderboardLoading = widgets.AddObject("leaderboardLoading", &screen);
  board.leaderboardEmpty = widgets.AddObject("leaderboardEmpty", &screen);
  board.leaderboardRoot = widgets.AddObject("leaderboardRoot", &screen);
  board.leaderboardLoading->SetActive(false);
  board.leaderboardEmpty->SetActive(false);
  screen.SetActive(false);
  return board;
}

Leaderboard* Leaderboard::Instance(engine::Device& device) {
  return device.world().FindObjectOfType<Leaderboard>(true);
}

// Only the first opening loads anything. Later ones find currentLeaderboard at 0 or above and show
// the screen with the tab chosen last, without asking the backend again.
void Leaderboard::Open() {
  SetActive(screen_, true);
  if (currentLeaderboard < 0 && !leaderboards.empty()) OpenLeaderboard(0);
}

void Leaderboard::OpenLeaderboard(int id) {
  // With three tabs only 0 to 2 pass. Pressing the tab already chosen does nothing, so it does not
  // reload the list.
  if (id == currentLeaderboard || id < 0 || static_cast<std::size_t>(id) >= leaderboards.size()) return;
  if (currentLeaderboard >= 0 && leaderboards[currentLeaderboard]) {
    leaderboards[currentLeaderboard]->SetBackgroundColor(LauncherPalette::deselectedMenuColor);
  }
  currentLeaderboard = id;
  if (leaderboards[id]) leaderboards[id]->SetBackgroundColor(LauncherPalette::selectedMenuColor);
  LoadLeaderboard();
}

void Leaderboard::LoadLeaderboard() {
  if (currentLeaderboard < 0 || !leaderboards[currentLeaderboard]) return;
  const LeaderboardListElement& tab = *leaderboards[currentLeaderboard];
  SetActive(leaderboardLoading, true);
  SetActive(leaderboardEmpty, false);
  if (leaderboardHeader) leaderboardHeader->SetText(tab.GetLeaderboardHeader());
  // The answer may come after the screen is gone, so the callbacks hold a handle and the index
  // asked for, not a bare this.
  engine::Handle<Leaderboard> self(*this);
  const int asked = currentLeaderboard;
  // Asks for at most kEntries entries from the top, by the statistic's name as the tab holds it;
  // the upper-case form is for the header only.
  Backend::Client().GetLeaderboard(
      tab.GetStatisticName(), 0, kEntries,
      [self, asked](std::vector<backend::LeaderboardEntry> entries) {
        Leaderboard* board = self.Get();
        // An answer for a tab left meanwhile is not shown.
        if (board == nullptr || board->currentLeaderboard != asked) return;
        board->ShowEntries(entries);
      },
      [self, asked](const backend::BackendError& error) {
        spdlog::error("Cant load leaderboard");
        spdlog::debug("Cant load leaderboard: {} {} {}", error.code, error.error, error.message);
        Leaderboard* board = self.Get();
        if (board != nullptr && board->currentLeaderboard == asked) SetActive(board->leaderboardLoading, false);
      });
}

// Row i shows entry i. The empty panel is only ever switched on here; LoadLeaderboard hides it
// before each request.
void Leaderboard::ShowEntries(const std::vector<backend::LeaderboardEntry>& entries) {
  SetActive(leaderboardLoading, false);
  // Every row is hidden first because a shorter list leaves some unused: after 20 entries, an
  // answer of 5 turns rows 0 to 4 back on and 5 to 19 stay hidden.
  for (const auto& row : leaderboardPlayers) {
    if (row) row->gameObject().SetActive(false);
  }
  if (entries.empty()) {
    SetActive(leaderboardEmpty, true);
    return;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Rows are made only when an answer is longer than all before it, and i reaches the size one
    // step at a time, so one new row is enough.
    if (i == leaderboardPlayers.size()) {
      leaderboardPlayers.emplace_back(LeaderboardPlayersListElement::Create(device(), *leaderboardRoot));
    }
    LeaderboardPlayersListElement& row = *leaderboardPlayers[i];
    row.gameObject().SetActive(true);
    const auto& entry = entries[i];
    const std::string& name = entry.profile ? entry.profile->displayName : entry.displayName;
    row.playerName->SetText(name);
    // The service counts places from 0; players count them from 1.
    row.number->SetText("#" + std::to_string(entry.position + 1));
    row.value->SetText(std::to_string(entry.statValue));
    AvatarManager::Show(device(), row.avatar, entry.profile ? entry.profile->avatarUrl : std::string());
  }
}

}  // namespace tavro::game
