/*
 * Runs an arms race in which a kill moves the local player one weapon up a ladder read from the
 * mode's tunables. The step is currentWeaponNumber_: the round hooks set it to 0, AddKill raises
 * it, and GiveWeapon turns it into the weapon in hand, kept in currentWeapon_ for the HUD. The
 * kill that completes the ladder asks for a check instead, and CheckPlayers compares kill counts
 * with the ladder size to name the winner. The step has to change before GiveWeapon is called,
 * since GiveWeapon and the HUD update both read it.
 */
#include "game/modes/arms_race_mode.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "game/combat/auto_shooting_controller.h"
#include "game/combat/weapon_manager.h"
#include "game/combat/weapons_view_controller.h"
#include "game/items/items_database.h"
#include "game/match/game_controller.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/own_player_properties.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/modes/arms_race_hud.h"
#include "game/modes/arms_race_points_panel.h"
#include "game/modes/local_match.h"
#include "game/modes/mode_assets.h"
#include "game/modes/player_palette.h"
#include "game/modes/score_line.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {
namespace {

using Props = PlayerPropertiesExtensions;

constexpr std::string_view kKillMarkerRoutine = "ShowKillMarker";

// Throws when the arms race part is absent, so no mode object exists without tunables and Assets()
// needs no null check.
const ArmsRaceAssets& Required(const std::shared_ptr<const ModeAssets>& assets) {
  if (!assets || !assets->armsRace) {
    throw std::invalid_argument("the arms race rules need their tunables (content/mode_assets/ArmsRace.json)");
  }
  return *assets->armsRace;
}

// One weapon panel: icon, name and "step / steps".
void ShowWeapon(engine::Image* icon, engine::Text* name, engine::Text* number, const WeaponData& weapon, int step,
                int steps) {
  if (icon != nullptr) icon->SetSprite(weapon.icon);
  if (name != nullptr) name->SetText(std::string(NameOf(weapon.weaponName)));
  if (number != nullptr) number->SetText(fmt::format("{0} / {1}", step, steps));
}

// The weapon view and the match controls follow `show` together; whichever of them does not exist
// is skipped.
void ShowWeaponAndControlPanels(bool show) {
  if (auto* weaponsView = WeaponsViewController::Instance()) {
    if (show) {
      weaponsView->Show();
    } else {
      weaponsView->Hide();
    }
  }
  GameController* controller = GameController::Instance();
  if (MatchSubControllers* parts = controller != nullptr ? controller->SubControllers() : nullptr) {
    if (show) {
      parts->ShowAllControls();
    } else {
      parts->HideAllControls();
    }
  }
}

}  // namespace

// assets_ must stay declared before tunables_. The parameter has been moved from by then, so
// Required reads the member, and the reference it returns points into the object that assets_
// keeps alive.
ArmsRaceMode::ArmsRaceMode(std::shared_ptr<const GameSettings> settings, std::shared_ptr<const ModeAssets> assets)
    : GameMode(std::move(settings)), assets_(std::move(assets)), tunables_(&Required(assets_)) {}

ArmsRaceMode::~ArmsRaceMode() {
  // The routine runs on the HUD but belongs to this rule object.
  if (auto* hud = hud_.Get()) hud->StopRoutine(kKillMarkerRoutine);
}

int ArmsRaceMode::LadderSize() const { return static_cast<int>(Assets().weapons.size()); }

// An index outside 0 to LadderSize() - 1 gives null, which is how UpdateWeaponsUI learns that
// there is no next weapon. A missing database gives null too.
const WeaponData* ArmsRaceMode::LadderWeapon(int index) const {
  if (index < 0 || index >= LadderSize()) return nullptr;
  const ItemsDatabase* database = engine::Device::Current().Find<ItemsDatabase>();
  return database != nullptr ? database->GetWeapon(Assets().weapons[static_cast<std::size_t>(index)]) : nullptr;
}

// ---------------------------------------------------------------- hooks

void ArmsRaceMode::Init() {
  hud_ = CreateHUD<ArmsRaceHUD>();
  currentWeaponNumber_ = 0;
  // With no weapon held yet, the update below hides both weapon panels.
  currentWeapon_ = nullptr;
  UpdateWeaponsUI();
}

void ArmsRaceMode::PlayerConnected(const realtime::Player& player) {
  AssignFreePaletteColor(player, Assets().colors.size());
}

void ArmsRaceMode::SetupPlayer(PlayerNetworkController& player) {
  ApplyPaletteColor(player, Assets().colors);
  UpdatePointsUI();
}

void ArmsRaceMode::StartBeforeRound() {
  if (auto* autoShooting = AutoShootingController::Instance()) autoShooting->CheckAutoShooting();
  currentWeaponNumber_ = 0;
  // The player was created for this round before the step went back to the
  // first; it must not keep the last round's weapon.
  GiveWeapon();
}

void ArmsRaceMode::StartRound() {
  if (auto* autoShooting = AutoShootingController::Instance()) autoShooting->CheckAutoShooting();
  // Reset once more, so a kill counted since StartBeforeRound gives no head start.
  currentWeaponNumber_ = 0;
  GiveWeapon();
  UpdatePointsUI();
}

void ArmsRaceMode::PlayerCreated() {
  ShowWeaponAndControlPanels(true);
  // PlayerDead leaves the step alone, so this hands out the weapon of the step reached so far,
  // including a kill that was scored after dying.
  GiveWeapon();
  UpdatePointsUI();
}

void ArmsRaceMode::PlayerDead() {
  ShowWeaponAndControlPanels(false);
  UpdatePointsUI();
}

void ArmsRaceMode::Spectate() {
  if (auto* weaponsView = WeaponsViewController::Instance()) weaponsView->Hide();
}

void ArmsRaceMode::KillPlayer(PlayerNetworkController& player) {
  (void)player;
  AddKill();
  if (ArmsRaceHUD* hud = hud_.Get(); hud != nullptr && hud->isActiveAndEnabled()) {
    // A second kill within the delay restarts the marker. Without the stop, the older routine
    // would hide it too early.
    hud->StopRoutine(kKillMarkerRoutine);
    hud->StartRoutine(std::string(kKillMarkerRoutine), ShowKillMarker());
  }
  UpdatePointsUI();
}

void ArmsRaceMode::Update() {
  if (auto* autoShooting = AutoShootingController::Instance()) {
    autoShooting->UpdateOtherPlayerName();
    autoShooting->UpdateShooting();
  }
}

void ArmsRaceMode::FinishRound() { UpdatePointsUI(); }

void ArmsRaceMode::RoundStateChanged(RoundState newState) {
  (void)newState;
  UpdateWeaponsUI();
  UpdatePointsUI();
}

void ArmsRaceMode::CheckPlayers() {
  GameController* controller = GameController::Instance();
  if (controller == nullptr) return;
  for (PlayerNetworkController* player : controller->Players()) {
    const realtime::Player* owner = player->Owner();
    if (owner == nullptr) continue;
    // The room shows the master's own kills only once the service has
    // announced them, and its finishing kill asks for this check at once.
    const int kills = player->IsMine() ? controller->OwnProperties().Int(Props::KILLS) : Props::Kills(*owner);
    // With a ladder of 10, the tenth kill gives 10 >= 10 and wins. The first player found ends the
    // search, so one check reports at most one winner.
    if (kills >= LadderSize()) {
      controller->OnWinPerson(owner->actorNumber);
      return;
    }
  }
}

std::string ArmsRaceMode::GetCustomPlayerInfo(PlayerNetworkController& playerInfo) { return ScoreLine(playerInfo); }

// ---------------------------------------------------------------- the ladder

void ArmsRaceMode::GiveWeapon() {
  PlayerNetworkController* player = LocalPlayer();
  WeaponManager* weapons = player != nullptr ? player->gameObject().GetComponent<WeaponManager>() : nullptr;
  // Only a playing character holds a ladder weapon, never a spectator's.
  if (weapons == nullptr || player->Role() == nullptr || player->Role()->Team() == 0) return;
  weapons->RemoveAllWeapons();
  // The min keeps the last weapon in hand once every step is done: with 10 steps, step 10 becomes
  // index 9.
  currentWeapon_ = LadderWeapon(std::min(currentWeaponNumber_, LadderSize() - 1));
  if (currentWeapon_ != nullptr) weapons->SetWeapon(*currentWeapon_);
  UpdateWeaponsUI();
}

void ArmsRaceMode::AddKill() {
  // Kills after the ladder is complete change nothing, so the win check is requested once per
  // climb.
  if (currentWeaponNumber_ >= LadderSize()) return;
  ++currentWeaponNumber_;
  if (currentWeaponNumber_ < LadderSize()) {
    GiveWeapon();
  } else if (GameController* controller = GameController::Instance()) {
    controller->SendCheckPlayers();
  }
}

void ArmsRaceMode::UpdateWeaponsUI() {
  ArmsRaceHUD* hud = hud_.Get();
  if (hud == nullptr) return;
  const bool shown = currentWeapon_ != nullptr && CurrentRoundState() != RoundState::WaitPlayer;
  // The step of the weapon in hand: past the end of the ladder it stays the last.
  const int step = std::min(currentWeaponNumber_, LadderSize() - 1);
  SetActive(hud->CurrentWeaponPanel(), shown);
  if (shown) {
    ShowWeapon(hud->CurrentWeaponIcon(), hud->CurrentWeaponName(), hud->CurrentWeaponNumber(), *currentWeapon_,
               step + 1, LadderSize());
  }
  // With 10 steps and a current step of 2, the first panel reads "3 / 10" and the next one shows
  // index 3 as "4 / 10". At step 9, index 10 is past the end and the next panel is hidden.
  const WeaponData* next = shown ? LadderWeapon(currentWeaponNumber_ + 1) : nullptr;
  SetActive(hud->NextWeaponPanel(), next != nullptr);
  if (next != nullptr) {
    ShowWeapon(hud->NextWeaponIcon(), hud->NextWeaponName(), hud->NextWeaponNumber(), *next, currentWeaponNumber_ + 2,
               LadderSize());
  }
}

void ArmsRaceMode::UpdatePointsUI() {
  ArmsRaceHUD* hud = hud_.Get();
  ArmsRacePointsPanel* points = hud != nullptr ? hud->PointsPanel() : nullptr;
  if (points == nullptr) return;
  const RoundState state = CurrentRoundState();
  if (state == RoundState::None || state == RoundState::WaitPlayer || state == RoundState::EndRound) {
    points->Hide();
  } else {
    points->Show();
    points->UpdatePoints();
  }
}

engine::Routine ArmsRaceMode::ShowKillMarker() {
  if (ArmsRaceHUD* hud = hud_.Get()) SetActive(hud->KillCroshair(), true);
  co_await engine::WaitForSeconds{Assets().killCroshairDelay};
  // The HUD is looked up again, because it may have gone during the wait.
  if (ArmsRaceHUD* hud = hud_.Get()) SetActive(hud->KillCroshair(), false);
}

}  // namespace tavro::game
