/*
 * Fills and opens the end-of-round panel and reports the result to the backend. Open works out the
 * headline and the local player's result, then SortPlayers splits the players into two index lists
 * and DrawTable turns each list into a header with rows. Rows come from NextRow, which reuses
 * those of earlier rounds through endRoundPanelList and playersListCount. The order of the
 * DrawTable calls is the order on screen.
 */
#include "game/hud/end_round_panel_controller.h"

#include <nlohmann/json.hpp>

#include "game/hud/end_round_ui.h"
#include "game/hud/player_end_round.h"
#include "game/hud/status_controller.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/match_backend.h"
#include "game/match/match_event_log.h"
#include "game/match/own_player_properties.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

// The mode's team by index; null for an index the mode does not define.
const Teams* TeamAt(const GameController& controller, int teamId) {
  if (controller.GameMode() == nullptr) return nullptr;
  const auto& teams = controller.GameMode()->Settings().Teams();
  // The id is the index itself, with no offset: of three entries, 0 to 2 are valid and 3 gives
  // null.
  return teamId >= 0 && teamId < static_cast<int>(teams.size()) ? &teams[static_cast<std::size_t>(teamId)] : nullptr;
}

}  // namespace

std::string EndRoundPanelController::Headline(const std::string& winer, int teamId) const {
  const auto* controller = GameController::Instance();
  // A player's name is shown as it is, whereas a team name below is a key to translate.
  if (teamId == 0) return winer + " " + TranslateKey(device(), "wonPlayer");
  // Team 2 with one member or none gets the wording for a single player; team 1 does not, however
  // small it is.
  const bool lonePlayer = teamId == 2 && controller != nullptr && controller->GetPlayersInTeam(2) <= 1;
  return TranslateKey(device(), winer) + " " + TranslateKey(device(), lonePlayer ? "wonPlayer" : "won");
}

void EndRoundPanelController::Open(const std::string& winer, int teamId) {
  // Raised before the panel changes, so listeners run while the rows of the previous round are
  // still in place.
  OnOpenPanel.Raise();
  if (status) status->FadeScreen(true, "");
  if (endRoundUI) endRoundUI->Show();
  // Old rows are hidden rather than destroyed, and the count reset below makes NextRow hand them
  // out again from the first.
  for (const auto& row : endRoundPanelList) {
    if (row) row->gameObject().SetActive(false);
  }
  playersListCount = 0;

  const std::string headline = Headline(winer, teamId);
  // A single player's win has no team of its own, so it borrows team 1's colour and table order.
  const int tableTeam = teamId == 0 ? 1 : teamId;
  auto* controller = GameController::Instance();
  const bool won = LocalPlayerWon(winer, teamId);
  const std::string statusText = TranslateKey(device(), won ? "WIN" : "LOSE");
  const std::string reward(won ? kWonReward : kLostReward);

  if (controller != nullptr && endRoundUI) {
    engine::SetText(endRoundUI->endRoundWiner, headline);
    if (const Teams* team = TeamAt(*controller, tableTeam); team != nullptr && endRoundUI->winerBackground) {
      endRoundUI->winerBackground->SetColor(team->teamColor);
    }
    const auto players = controller->Players();
    const std::size_t teamCount =
        controller->GameMode() != nullptr ? controller->GameMode()->Settings().Teams().size() : 0;
    // Entry 0 has no table, so a second team at index 2 needs at least three entries. With exactly
    // two, secondTeam stays empty and DrawTable hides its header.
    SortPlayers(players, teamCount >= 3);
    EndRoundUI& ui = *endRoundUI;
    if (teamCount < 2) {
      DrawTable(firstTeam, 1, ui.firstTeamHeader.Get(), ui.firstTeamHeaderLabel.Get(), players);
      if (ui.secondTeamHeader) ui.secondTeamHeader->SetActive(false);
    } else if (tableTeam == 1) {
      DrawTable(firstTeam, 1, ui.firstTeamHeader.Get(), ui.firstTeamHeaderLabel.Get(), players);
      DrawTable(secondTeam, 2, ui.secondTeamHeader.Get(), ui.secondTeamHeaderLabel.Get(), players);
    } else {
      // DrawTable moves what it draws to the end of the list, so drawing team 2 first puts the
      // winners on top.
      DrawTable(secondTeam, 2, ui.secondTeamHeader.Get(), ui.secondTeamHeaderLabel.Get(), players);
      DrawTable(firstTeam, 1, ui.firstTeamHeader.Get(), ui.firstTeamHeaderLabel.Get(), players);
    }
  }
  // The report depends on the game mode and the backend only, so it is sent even without a panel.
  if (controller != nullptr && controller->GameMode() != nullptr) {
    if (auto* backend = device().Find<MatchBackend>()) {
      backend->FinishGame(controller->GameMode()->Settings().GameName(), won ? "Won" : "Lose");
    }
  }
  if (endRoundUI) {
    engine::SetText(endRoundUI->endRoundStatus, statusText);
    engine::SetText(endRoundUI->endRoundReward, reward);
  }
  LogMatchEvent("end_round", {{"headline", headline}, {"status", statusText}, {"reward", reward}});
}

void EndRoundPanelController::Close() {
  if (endRoundUI) endRoundUI->Hide();
  LogMatchEvent("end_round_closed");
}

std::string EndRoundPanelController::CustomInformation(PlayerNetworkController& player) const {
  const auto* controller = GameController::Instance();
  if (controller == nullptr || controller->GameMode() == nullptr) return "";
  return controller->GameMode()->GetCustomPlayerInfo(player);
}

void EndRoundPanelController::SortPlayers(const std::vector<PlayerNetworkController*>& players, bool hasSecondTeam) {
  // The lists hold positions in the vector passed in, so DrawTable must get that same vector.
  firstTeam.clear();
  secondTeam.clear();
  for (std::size_t i = 0; i < players.size(); ++i) {
    const Role* role = players[i]->Role();
    // A player without a role appears in neither table.
    if (role == nullptr) continue;
    if (role->teamId == 1) firstTeam.push_back(static_cast<int>(i));
    if (role->teamId == 2 && hasSecondTeam) secondTeam.push_back(static_cast<int>(i));
  }
}

void EndRoundPanelController::DrawTable(const std::vector<int>& team, int teamId, engine::GameObject* header,
                                        engine::Text* label, const std::vector<PlayerNetworkController*>& players) {
  // A missing header skips the whole table, rows included.
  if (header == nullptr) return;
  if (team.empty()) {
    header->SetActive(false);
    return;
  }
  header->SetActive(true);
  // The header goes last first, and each row from NextRow then goes behind it, which keeps a table
  // together.
  header->SetAsLastSibling();
  if (label != nullptr) {
    // The instance is used unchecked here; Open calls DrawTable only after testing it.
    if (const Teams* entry = TeamAt(*GameController::Instance(), teamId)) {
      label->SetText(TranslateKey(device(), entry->teamName));
      label->SetColor(entry->teamColor);
    }
  }
  for (const int index : team) {
    PlayerNetworkController& player = *players[static_cast<std::size_t>(index)];
    PlayerEndRound& row = NextRow();
    engine::SetText(row.playerName, player.gameObject().name());
    engine::SetText(row.customInfo, CustomInformation(player));
  }
}

PlayerEndRound& EndRoundPanelController::NextRow() {
  // The old count is this row's index. With two rows in the list and both used, used is 2, so a
  // new row is built and appended.
  const auto used = static_cast<std::size_t>(playersListCount++);
  if (used < endRoundPanelList.size() && endRoundPanelList[used]) {
    PlayerEndRound& row = *endRoundPanelList[used];
    row.gameObject().SetActive(true);
    row.gameObject().SetAsLastSibling();
    return row;
  }
  PlayerEndRound& row = EndRoundUI::CreateEndRoundListElement(device());
  // Rows share a parent with the team headers, so moving either to the end orders them among each
  // other. Open has already checked endRoundUI.
  row.gameObject().SetParent(endRoundUI->endRoundListParent.Get(), false);
  row.gameObject().SetAsLastSibling();
  if (used < endRoundPanelList.size()) {
    // A slot whose row no longer exists is refilled in place, so the other rows keep their index.
    endRoundPanelList[used] = &row;
  } else {
    endRoundPanelList.emplace_back(&row);
  }
  return row;
}

bool EndRoundPanelController::LocalPlayerWon(const std::string& winer, int teamId) const {
  const auto* controller = GameController::Instance();
  const auto* client = RealtimeOf(device());
  // Without a mode or outside a room the result counts as lost, which also picks the lost reward
  // and the "Lose" report.
  if (controller == nullptr || controller->GameMode() == nullptr || client == nullptr || !client->InRoom())
    return false;
  const realtime::Player& local = client->LocalPlayer();
  // A team's win is shared by its members; a player's win is that player's
  // alone, whichever way the mode ends its rounds.
  if (teamId != 0) {
    const Teams* team = TeamAt(*controller, controller->OwnProperties().Team());
    // Compares the raw team name, so winer must arrive untranslated.
    return team != nullptr && winer == team->teamName;
  }
  return winer == PlayerPropertiesExtensions::ShownName(local);
}

}  // namespace tavro::game
