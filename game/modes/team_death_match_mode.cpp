/*
 * Adds two teams to the deathmatch rules: it picks the smaller team for a player who connects
 * mid-round, colours the points row by role, shows the panel of the player's team and announces
 * the winning team. Scoring itself stays in the base class, whose PlayerCreated runs before the
 * team panels are touched.
 */
#include "game/modes/team_death_match_mode.h"

#include <algorithm>
#include <stdexcept>

#include "game/match/character_custom_data.h"
#include "game/match/game_controller.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "game/modes/death_match_hud.h"
#include "game/modes/mode_assets.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

using Props = PlayerPropertiesExtensions;

// Runs while the base class is being constructed, so missing tunables stop construction with an
// exception. The returned pointer refers into the assets object and is valid only while that
// object lives.
const DeathMatchAssets* TeamTunables(const std::shared_ptr<const ModeAssets>& assets) {
  if (!assets || !assets->teamDeathMatch) {
    throw std::invalid_argument("the team deathmatch rules need their tunables (content/mode_assets/TDM.json)");
  }
  return &*assets->teamDeathMatch;
}

}  // namespace

TeamDeathMatchMode::TeamDeathMatchMode(std::shared_ptr<const GameSettings> settings,
                                       std::shared_ptr<const ModeAssets> assets)
    : DeathMatchMode(std::move(settings), assets, TeamTunables(assets)) {}

// Integer division rounds down: five players give 2, and a single player still gives 1.
int TeamDeathMatchMode::GetMaxOponentsCount(int playersCount) { return std::max(playersCount / 2, 1); }

void TeamDeathMatchMode::PlayerCreated() {
  DeathMatchMode::PlayerCreated();
  DeathMatchHUD* hud = HUD();
  GameController* controller = GameController::Instance();
  PlayerNetworkController* player = controller != nullptr ? controller->Player() : nullptr;
  if (hud == nullptr) return;
  for (const auto& panel : hud->TdmRolePanels()) {
    if (panel) panel->SetActive(false);
  }
  // Team 0 stands for no role or no team and leaves every panel hidden. The upper check keeps a
  // team without a panel from indexing past the list.
  const int team = player != nullptr && player->Role() != nullptr ? player->Role()->Team() : 0;
  if (team != 0 && team < static_cast<int>(hud->TdmRolePanels().size())) {
    if (engine::GameObject* panel = hud->TdmRolePanels()[static_cast<std::size_t>(team)].Get()) panel->SetActive(true);
  }
}

void TeamDeathMatchMode::SetupPlayer(PlayerNetworkController& player) {
  // The body already wears the role's colour; the points row takes it too.
  if (auto* data = player.gameObject().GetComponent<CharacterCustomData>()) {
    if (player.Role() != nullptr) data->SetColor(player.Role()->color);
  }
  ProtectOwnSpawn(player);
  UpdatePointsUI();
}

void TeamDeathMatchMode::Connected() {
  GameController* controller = GameController::Instance();
  if (controller == nullptr) return;
  const RoundState state = controller->RoundState();
  // In any other round state no character is created here.
  if (state == RoundState::BeforeRound || state == RoundState::StartRound)
    controller->CreatePlayer(GetTeam(), true, -1);
}

// Players whose team is neither 1 nor 2 are not counted, so three against two gives team 2
// whatever the number of unassigned players.
int TeamDeathMatchMode::GetTeam() {
  int first = 0;
  int second = 0;
  if (const realtime::RealtimeClient* client = CurrentRealtime()) {
    for (const realtime::Player* player : client->PlayerList()) {
      const int team = Props::Team(*player);
      if (team == 1) ++first;
      if (team == 2) ++second;
    }
  }
  if (first < second) return 1;
  if (second < first) return 2;
  return engine::RandomRange(engine::Device::Current().Random(), 1, 3);
}

void TeamDeathMatchMode::AnnounceWinner(const realtime::Player& best) {
  GameController* controller = GameController::Instance();
  MatchSubControllers* parts = controller != nullptr ? controller->SubControllers() : nullptr;
  const int teamId = Props::Team(best);
  // The panel needs the team's settings for its name; without them nothing is opened.
  const Teams* team = Settings().TeamAt(teamId);
  if (parts != nullptr && team != nullptr) parts->OpenEndPanel(team->teamName, teamId);
}

}  // namespace tavro::game
