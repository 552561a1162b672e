/*
 * Arms the local player by team, shows the panel for their role and, on the juggernaut's client,
 * sets hit points that scale with the player count. Init has to create the HUD before StartRound
 * can show a panel, since ShowRolePanel returns early without one.
 */
#include "game/modes/juggernaut_mode.h"

#include <algorithm>
#include <stdexcept>

#include "game/combat/auto_shooting_controller.h"
#include "game/combat/weapon_manager.h"
#include "game/match/character_custom_data.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "game/modes/juggernaut_hud.h"
#include "game/modes/local_match.h"
#include "game/modes/mode_assets.h"
#include "platform/engine/game_object.h"

namespace tavro::game {
namespace {

constexpr int kSoldiersTeam = 1;
constexpr int kJuggernautTeam = 2;

// Throws when the assets or their juggernaut part are absent, so construction fails rather than a
// later health calculation. The reference points into the shared assets and lives only as long as
// they do.
const JuggernautAssets& Required(const std::shared_ptr<const ModeAssets>& assets) {
  if (!assets || !assets->juggernaut) {
    throw std::invalid_argument("the juggernaut rules need their tunables (content/mode_assets/Juggernaut.json)");
  }
  return *assets->juggernaut;
}

// Gives 0 without a local player or role, a value that matches neither team constant.
int LocalTeam() {
  const PlayerNetworkController* player = LocalPlayer();
  return player != nullptr && player->Role() != nullptr ? player->Role()->Team() : 0;
}

}  // namespace

// Required reads the member assets_, not the moved-from parameter, so assets_ must stay declared
// before tunables_. Holding the shared pointer keeps tunables_ valid.
JuggernautMode::JuggernautMode(std::shared_ptr<const GameSettings> settings, std::shared_ptr<const ModeAssets> assets)
    : GameMode(std::move(settings)), assets_(std::move(assets)), tunables_(&Required(assets_)) {}

void JuggernautMode::Init() { hud_ = CreateHUD<JuggernautHUD>(); }

void JuggernautMode::PlayerCreated() { GiveWeapon(); }

void JuggernautMode::SetupPlayer(PlayerNetworkController& player) {
  if (auto* data = player.gameObject().GetComponent<CharacterCustomData>()) data->SetColor(player.PlayerColor());
}

void JuggernautMode::StartRound() {
  if (auto* autoShooting = AutoShootingController::Instance()) autoShooting->CheckAutoShooting();
  ShowRolePanel();
  SetJuggernautHealth();
}

void JuggernautMode::Update() {
  if (auto* autoShooting = AutoShootingController::Instance()) {
    autoShooting->UpdateOtherPlayerName();
    autoShooting->UpdateShooting();
  }
}

void JuggernautMode::GiveWeapon() {
  PlayerNetworkController* player = LocalPlayer();
  WeaponManager* weapons = player != nullptr ? player->gameObject().GetComponent<WeaponManager>() : nullptr;
  if (weapons == nullptr) return;
  // Clearing comes before the team check, so a player on neither team ends up with no weapons.
  weapons->RemoveAllWeapons();
  const int team = LocalTeam();
  if (team != kSoldiersTeam && team != kJuggernautTeam) return;
  weapons->AddKnife();
  weapons->AddWeapon(team == kSoldiersTeam ? WeaponData::Name::AK47 : WeaponData::Name::M60);
}

void JuggernautMode::ShowRolePanel() {
  JuggernautHUD* hud = hud_.Get();
  if (hud == nullptr) return;
  const int team = LocalTeam();
  for (std::size_t i = 0; i < JuggernautHUD::kRolePanels; ++i) {
    // Panel i belongs to team i + 1: team 2 turns panel 1 on and panel 0 off, and team 0 turns
    // both off.
    if (engine::GameObject* panel = hud->JuggernautRole(i)) panel->SetActive(team == static_cast<int>(i) + 1);
  }
}

// One player object is the juggernaut and the rest are opponents: with health 100 and 5 objects
// this gives 2 * 100 * 4 = 800. The floor of 1 keeps the result positive when the juggernaut is
// alone.
int JuggernautMode::JuggernautHealth(int playerObjects) const {
  return 2 * tunables_->health * std::max(playerObjects - 1, 1);
}

void JuggernautMode::SetJuggernautHealth() {
  GameController* controller = GameController::Instance();
  PlayerNetworkController* player = LocalPlayer();
  if (controller == nullptr || player == nullptr || LocalTeam() != kJuggernautTeam) return;
  if (CharacterHealth* health = player->Health()) {
    health->UpdateHP(JuggernautHealth(static_cast<int>(controller->Players().size())));
  }
}

}  // namespace tavro::game
