/*
 * Runs deathmatch for the local player: loadout, spawn protection, weapon selection, points per
 * kill and a recurring bonus weapon. Init wires the HUD events and the bonus RPC; afterwards the
 * match hooks and Update drive the state. A spawn opens a shop period that ends by time, movement,
 * fire or death and takes the spawn protection with it. The bonus goes in a circle: ResetBonus
 * starts a wait, the master announces a weapon, PhotonSetupBonusWeapon starts it, and Update calls
 * ResetBonus when its time is up. canShop_, spawnProtected_ and nowBonus_ link these parts.
 */
#include "game/modes/death_match_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <variant>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "game/combat/auto_shooting_controller.h"
#include "game/combat/weapon_manager.h"
#include "game/combat/weapons_category_element.h"
#include "game/combat/weapons_view_controller.h"
#include "game/hud/custom_points_panel.h"
#include "game/hud/hud_frame.h"
#include "game/hud/status_controller.h"
#include "game/items/items_database.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/network_view.h"
#include "game/match/own_player_properties.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "game/match/timer_controller.h"
#include "game/modes/death_match_hud.h"
#include "game/modes/local_match.h"
#include "game/modes/mode_assets.h"
#include "game/modes/player_palette.h"
#include "game/modes/score_line.h"
#include "game/modes/weapon_selection_category.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input/input.h"
#include "platform/engine/math.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

using Props = PlayerPropertiesExtensions;

constexpr std::string_view kKillStatusRoutine = "KillStatus";
constexpr std::string_view kBonusWaitRoutine = "StartTimerBeforeBonusWeapon";
constexpr float kFireAxisThreshold = 0.01f;
constexpr float kMoveAxisThreshold = 0.1f;
// How far below its usual place the round timer sits while the points list shows.
constexpr float kTimerDropUnderPoints = 100.0f;
constexpr int kTimerFontSize = 60;
constexpr int kTimerFontSizeUnderPoints = 45;

// The member pointer selects whose tunables are required, and `file` only completes the error
// text. Throws when the assets or that part of them are absent, so a constructed mode can use the
// result unchecked.
const DeathMatchAssets& Required(const std::shared_ptr<const ModeAssets>& assets,
                                 const std::optional<DeathMatchAssets> ModeAssets::*member, const char* file) {
  if (!assets || !((*assets).*member)) {
    throw std::invalid_argument(std::string("the deathmatch rules need their tunables (content/mode_assets/") + file +
                                ")");
  }
  return *((*assets).*member);
}

// Null when there is no local player or its object has no weapon manager, so callers must check.
WeaponManager* LocalWeapons() {
  PlayerNetworkController* player = LocalPlayer();
  return player != nullptr ? player->gameObject().GetComponent<WeaponManager>() : nullptr;
}

ItemsDatabase* Database() { return engine::Device::Current().Find<ItemsDatabase>(); }

std::string Translate(std::string_view key) {
  const GameController* controller = GameController::Instance();
  return controller != nullptr ? controller->GetTranslate(key) : std::string(key);
}

// True for protection from any source; spawnProtected_ tells whether the spawn set it.
bool LocalPlayerProtected() {
  PlayerNetworkController* player = LocalPlayer();
  CharacterHealth* health = player != nullptr ? player->Health() : nullptr;
  return health != nullptr && health->IsUnkillable();
}

// Skips a null widget, so the result of a HUD getter can be passed unchecked.
template <class Widget>
void SetActive(Widget* widget, bool active) {
  if (widget != nullptr) widget->gameObject().SetActive(active);
}

void SetText(engine::Text* text, std::string value) {
  if (text != nullptr) text->SetText(std::move(value));
}

}  // namespace

// `assets` is copied here rather than moved, because Required reads it in the same argument list
// and the order of evaluation is not fixed.
DeathMatchMode::DeathMatchMode(std::shared_ptr<const GameSettings> settings, std::shared_ptr<const ModeAssets> assets)
    : DeathMatchMode(std::move(settings), assets, &Required(assets, &ModeAssets::deathMatch, "DeathMatch.json")) {}

// `tunables` must point into the object held by `assets`, since that shared ownership is what
// keeps it alive as long as the mode.
DeathMatchMode::DeathMatchMode(std::shared_ptr<const GameSettings> settings, std::shared_ptr<const ModeAssets> assets,
                               const DeathMatchAssets* tunables)
    : GameMode(std::move(settings)), assets_(std::move(assets)), tunables_(tunables) {}

DeathMatchMode::~DeathMatchMode() {
  // The routines run on the HUD but belong to this rule object.
  if (auto* hud = hud_.Get()) {
    hud->StopRoutine(kKillStatusRoutine);
    hud->StopRoutine(kBonusWaitRoutine);
  }
}

DeathMatchHUD* DeathMatchMode::HUD() const { return hud_.Get(); }

// ---------------------------------------------------------------- hooks

void DeathMatchMode::Init() {
  hud_ = CreateHUD<DeathMatchHUD>();
  if (DeathMatchHUD* hud = hud_.Get()) {
    hud->SetupCategories(Assets(), Database());
    subscriptions_.push_back(hud->OnSelectCategory.Subscribe([this](int id) { SelectWeaponCategory(id); }));
    subscriptions_.push_back(
        hud->OnSelectEntry.Subscribe([this](WeaponsCategoryElement& entry) { SetNewWeapon(entry); }));
    subscriptions_.push_back(hud->SelectWeaponButton()->onClick.Subscribe([this] { ShowSelectWeaponPanel(); }));
    subscriptions_.push_back(hud->AceptSelectionButton()->onClick.Subscribe([this] { ApplyNewWeapon(); }));
    subscriptions_.push_back(hud->CloseSelectionButton()->onClick.Subscribe([this] { HideSelectWeaponPanel(); }));
    subscriptions_.push_back(hud->SelectBonusWeaponButton()->onClick.Subscribe([this] { RespawnWithNewWeapon(); }));
    subscriptions_.push_back(
        hud->RememberWeaponsToggle()->onValueChanged.Subscribe([this](bool value) { UpdateRememberWeapons(value); }));
  }
  nowBonus_ = false;
  canShop_ = false;
  isBonusRespawn_ = false;
  rememberWeapons_ = false;
  if (GameController* controller = GameController::Instance()) {
    // The timer's usual place is read before UpdatePointsUI runs below; read afterwards, it could
    // already be the lowered one.
    if (TimerController* timer = controller->Timer(); timer != nullptr && timer->TimerUI().timer) {
      startTimerPosition_ = timer->TimerUI().timer->gameObject().transform().position();
    }
  }
  // A timer at y 500 sits at y 400 while the points list shows.
  underPointsTimerPosition_ = startTimerPosition_ + kTimerDropUnderPoints * glm::vec3(0.0f, -1.0f, 0.0f);
  RegisterRpcs();
  UpdatePointsUI();
}

void DeathMatchMode::RegisterRpcs() {
  GameController* controller = GameController::Instance();
  if (controller == nullptr) return;
  controller->View().RegisterRpc(
      "PhotonSetupBonusWeapon", [this](const realtime::RpcArgs& args, const realtime::RpcInfo& info) {
        const int* index = RpcArg<int>(args, 0);
        // Only the master names bonus weapons, and only from the list.
        if (!FromMaster(info, "PhotonSetupBonusWeapon")) return;
        // A missing argument or an index outside the list leaves the current bonus untouched. With
        // an empty bonus list GetRandomBonusWeapon returns 0, and 0 >= 0 is refused here.
        if (index == nullptr || *index < 0 || *index >= static_cast<int>(Assets().dmWeapons.size())) {
          spdlog::warn("{}: PhotonSetupBonusWeapon with no bonus weapon of that index, ignored",
                       engine::Device::Current().name());
          return;
        }
        PhotonSetupBonusWeapon(*index);
      });
}

void DeathMatchMode::PlayersCountChanged() { UpdatePointsUI(); }

void DeathMatchMode::PlayerConnected(const realtime::Player& player) {
  SetPlayerColor(player);
  // A newcomer's copy of the local player must know that it is still protected.
  if (PlayerNetworkController* local = LocalPlayer(); local != nullptr && spawnProtected_ && LocalPlayerProtected()) {
    // Goes to the newcomer alone. spawnProtected_ must hold as well, so protection set for another
    // reason is not announced from here.
    if (NetworkView* view = local->PhotonView()) view->RpcTo("PhotonSetUnkillable", player.actorNumber, {true});
  }
  UpdatePointsUI();
}

void DeathMatchMode::PlayerCreated() {
  ShowWeaponAndControlPanels();
  if (WeaponManager* weapons = LocalWeapons()) {
    // RespawnWithNewWeapon set this flag before asking for a new character. It is used up even
    // when the bonus record is missing, so the spawn after this one is a normal one.
    if (isBonusRespawn_) {
      if (const WeaponData* bonus = BonusWeapon()) weapons->SetWeapon(*bonus);
      isBonusRespawn_ = false;
    } else if (rememberWeapons_) {
      weapons->RemoveAllWeapons();
      weapons->AddKnife();
      if (newPistol_ != nullptr) weapons->AddWeapon(*newPistol_);
      if (newRifle_ != nullptr) weapons->AddWeapon(*newRifle_);
    } else {
      weapons->RemoveAllWeapons();
      weapons->AddKnife();
      weapons->AddRandomWeapon(WeaponData::Class::Secondary);
      weapons->AddRandomWeapon(WeaponData::Class::Primary);
    }
  }
  // Runs after the weapons are given, because during a bonus it labels the bonus button by what
  // the player holds.
  ActiveWeaponSelect();
  UpdatePointsUI();
}

void DeathMatchMode::PlayerDead() {
  // Closing the window shows the panels again, so they are hidden after it.
  DeActiveWeaponSelect();
  HideWeaponAndControlPanels();
  UpdatePointsUI();
}

void DeathMatchMode::KillPlayer(PlayerNetworkController& player) {
  (void)player;
  ++killsCount_;
  if (DeathMatchHUD* hud = hud_.Get(); hud != nullptr && hud->isActiveAndEnabled()) {
    // A quick second kill restarts the display; otherwise the older routine would hide the new
    // count early.
    hud->StopRoutine(kKillStatusRoutine);
    hud->StartRoutine(std::string(kKillStatusRoutine), KillStatus());
  }
  const WeaponManager* weapons = LocalWeapons();
  const Weapon* held = weapons != nullptr ? weapons->CurrentWeapon() : nullptr;
  // The points come from the weapon in hand at this moment; with no weapon in hand the kill is
  // worth 0.
  pointsToGive_ = held != nullptr ? held->data->points : 0;
  const WeaponData* bonus = BonusWeapon();
  if (nowBonus_ && held != nullptr && bonus != nullptr && held->data->weaponName == bonus->weaponName) {
    // howManyAddForBonus_ is the bonus weapon's own value, so a kill with it counts double: a
    // weapon worth 10 gives 10 + 10 = 20.
    pointsToGive_ += howManyAddForBonus_;
  }
  if (auto* status = FindHudController<StatusController>()) {
    status->SendColoredStatus(
        fmt::format("<size=45><b>+{0}</b></size> {1}", pointsToGive_, Translate("points for kill")),
        Assets().greenColor, true, true);
  }
  if (GameController* controller = GameController::Instance()) {
    OwnPlayerProperties& own = controller->OwnProperties();
    // The total is built on the player's own copy of POINTS rather than the room's, which may lag
    // behind until the service announces a change.
    own.Write(Props::POINTS, std::int32_t{own.Int(Props::POINTS) + pointsToGive_});
  }
  UpdatePointsUI();
}

void DeathMatchMode::WaitForPlayers() {
  DeActiveWeaponSelect();
  UpdatePointsUI();
}

void DeathMatchMode::Spectate() {
  // Closing the window shows the weapon view and the controls again, so the weapon view is hidden
  // after it; the controls stay shown.
  DeActiveWeaponSelect();
  if (auto* weaponsView = WeaponsViewController::Instance()) weaponsView->Hide();
  UpdatePointsUI();
}

void DeathMatchMode::Update() {
  const float dt = engine::Device::Current().clock().deltaTime();
  if (nowBonus_) {
    // The bonus ends on the first frame that finds no time left: ResetBonus then clears nowBonus_
    // and starts the next wait.
    if (currentBonusTime_ > 0.0f) {
      currentBonusTime_ -= dt;
      if (DeathMatchHUD* hud = hud_.Get()) SetText(hud->BonusTimer(), TimerController::FloatToTime(currentBonusTime_));
    } else {
      ResetBonus();
    }
  }

  // The window closes once; it stays closed (and the panels as they are)
  // until the next spawn.
  const bool windowOpen = canShop_ || spawnProtected_;
  const engine::Input& input = engine::Input::Of(engine::Device::Current());
  // Fire is read both as a button and as an axis, so either input ends the shop period and the
  // protection. Movement along either axis beyond the threshold does the same.
  const bool firing =
      input.GetButtonDown(engine::Input::kFire) || input.GetAxis(engine::Input::kFire) > kFireAxisThreshold;
  const bool moving = std::abs(input.GetAxis(engine::Input::kHorizontal)) > kMoveAxisThreshold ||
                      std::abs(input.GetAxis(engine::Input::kVertical)) > kMoveAxisThreshold;
  if (windowOpen && (firing || moving)) DeActiveWeaponSelect();

  // After an early close the time keeps running. When it reaches 0 both flags are already false,
  // so the branch below does not close the window a second time.
  if (shopTime_ > 0.0f) {
    shopTime_ -= dt;
    if (DeathMatchHUD* hud = hud_.Get()) {
      // Rounded up, so 2.3 seconds left read "3" and "0" appears only when the time is over. The
      // max keeps a very long frame from showing a negative number.
      SetText(hud->ShopTimer(), std::to_string(static_cast<int>(std::ceil(std::max(shopTime_, 0.0f)))));
    }
  } else if (canShop_ || spawnProtected_) {
    DeActiveWeaponSelect();
  }

  if (auto* autoShooting = AutoShootingController::Instance()) {
    autoShooting->UpdateOtherPlayerName();
    autoShooting->UpdateShooting();
  }
}

void DeathMatchMode::StartRound() {
  // A bonus left over from the previous round ends here and a fresh wait begins.
  ResetBonus();
  UpdatePointsUI();
}

void DeathMatchMode::StartBeforeRound() {
  if (auto* autoShooting = AutoShootingController::Instance()) autoShooting->CheckAutoShooting();
  // The kill counter covers one round; PlayerDead does not reset it.
  killsCount_ = 0;
  UpdatePointsUI();
}

void DeathMatchMode::FinishRound() {
  // This shows the panels again, so hiding them has to come second.
  DeActiveWeaponSelect();
  HideWeaponAndControlPanels();
  // The first player with the most points; a tie goes to the earlier one.
  const realtime::Player* best = nullptr;
  // Starting from 0 means a player needs at least 1 point to win. When nobody has any, best stays
  // null and no winner is announced.
  int bestPoints = 0;
  if (const realtime::RealtimeClient* client = CurrentRealtime()) {
    for (const realtime::Player* player : client->PlayerList()) {
      const int points = Props::PointsCount(*player);
      // With 30, 50 and 50 points the strict comparison keeps the first 50.
      if (points > bestPoints) {
        best = player;
        bestPoints = points;
      }
    }
  }
  if (best != nullptr) AnnounceWinner(*best);
  if (DeathMatchHUD* hud = hud_.Get()) SetActive(hud->BonusWeaponPanel(), false);
  UpdatePointsUI();
}

void DeathMatchMode::AnnounceWinner(const realtime::Player& best) {
  GameController* controller = GameController::Instance();
  MatchSubControllers* parts = controller != nullptr ? controller->SubControllers() : nullptr;
  if (parts != nullptr) parts->OpenEndPanel(Props::ShownName(best), 0);
}

void DeathMatchMode::SetupPlayer(PlayerNetworkController& player) {
  ApplyPaletteColor(player, Assets().colors);
  ProtectOwnSpawn(player);
  UpdatePointsUI();
}

void DeathMatchMode::ProtectOwnSpawn(PlayerNetworkController& player) {
  // Each client protects only its own character. spawnProtected_ records that the protection came
  // from the spawn, which DeActiveWeaponSelect checks before lifting it.
  if (!player.IsMine()) return;
  CharacterHealth* health = player.Health();
  if (health == nullptr) return;
  health->SetUnkillable(true);
  spawnProtected_ = true;
}

std::string DeathMatchMode::GetCustomPlayerInfo(PlayerNetworkController& playerInfo) { return ScoreLine(playerInfo); }

// ---------------------------------------------------------------- selection window

void DeathMatchMode::ActiveWeaponSelect() {
  DeathMatchHUD* hud = hud_.Get();
  // While the match waits for players no shop period opens: canShop_ and shopTime_ keep the values
  // they had.
  if (CurrentRoundState() == RoundState::WaitPlayer) {
    if (hud != nullptr) SetActive(hud->SelectWeaponButton(), false);
    return;
  }
  canShop_ = true;
  shopTime_ = Assets().timeToSelectWeapon;
  if (hud != nullptr) SetActive(hud->SelectWeaponButton(), true);
  if (nowBonus_) UpdateBonusWeaponButton();
}

void DeathMatchMode::DeActiveWeaponSelect() {
  // Cleared first, because HideSelectWeaponPanel shows the select button again while canShop_ is
  // true.
  canShop_ = false;
  HideSelectWeaponPanel();
  // Only the protection of the spawn is lifted, never one set for another reason.
  if (spawnProtected_ && LocalPlayerProtected()) LocalPlayer()->Health()->SetUnkillable(false);
  spawnProtected_ = false;
  if (nowBonus_) UpdateBonusWeaponButton();
}

void DeathMatchMode::ShowSelectWeaponPanel() {
  HideWeaponAndControlPanels();
  if (const WeaponManager* weapons = LocalWeapons()) {
    // The window starts from the weapons the player holds, so these fields must be read before
    // ShowCurrentChoice and SelectWeaponCategory display and highlight them. An empty slot becomes
    // null.
    const auto held = [weapons](WeaponData::Class weaponClass) -> const WeaponData* {
      const Weapon* weapon = weapons->GetWeaponOfClass(weaponClass);
      return weapon != nullptr ? weapon->data : nullptr;
    };
    newKnife_ = held(WeaponData::Class::Melee);
    newPistol_ = held(WeaponData::Class::Secondary);
    newRifle_ = held(WeaponData::Class::Primary);
  }
  ShowCurrentChoice();
  SelectWeaponCategory(0);
  if (DeathMatchHUD* hud = hud_.Get()) {
    SetActive(hud->SelectWeaponPanel(), true);
    SetActive(hud->SelectWeaponButton(), false);
  }
}

void DeathMatchMode::HideSelectWeaponPanel() {
  if (DeathMatchHUD* hud = hud_.Get()) {
    SetActive(hud->SelectWeaponPanel(), false);
    // Closing the window within the shop period leaves canShop_ true, so the button returns and
    // the window can be opened again; once the period is over the button goes too.
    SetActive(hud->SelectWeaponButton(), canShop_);
  }
  if (nowBonus_) UpdateBonusWeaponButton();
  ShowWeaponAndControlPanels();
}

void DeathMatchMode::SelectWeaponCategory(int id) {
  DeathMatchHUD* hud = hud_.Get();
  if (hud == nullptr) return;
  const auto& categories = hud->WeaponSelection();
  // All headers return to the normal colour first, so at most one is highlighted. An index outside
  // the tabs highlights none and leaves the list empty.
  for (const auto& category : categories) {
    if (category) category->SetHeaderColor(hud->CategoryNormalColor());
  }
  if (id >= 0 && id < static_cast<int>(categories.size()) && categories[static_cast<std::size_t>(id)]) {
    categories[static_cast<std::size_t>(id)]->SetHeaderColor(hud->CategorySelectedColor());
  }
  SetCategoryWeaponsList(id);
}

void DeathMatchMode::SetCategoryWeaponsList(int id) {
  DeathMatchHUD* hud = hud_.Get();
  if (hud == nullptr) return;
  // Entries are shared between tabs: after a tab of 5 weapons, a tab of 3 reuses entries 0 to 2
  // and leaves 3 and 4 hidden.
  for (const auto& entry : hud->WeaponsCategoryList()) {
    if (entry) entry->gameObject().SetActive(false);
  }
  const auto& categories = hud->WeaponSelection();
  if (id < 0 || id >= static_cast<int>(categories.size()) || !categories[static_cast<std::size_t>(id)]) return;
  const std::vector<const WeaponData*>& weapons = categories[static_cast<std::size_t>(id)]->weapons;
  for (std::size_t i = 0; i < weapons.size(); ++i) {
    WeaponsCategoryElement& entry = hud->EntryAt(i);
    entry.gameObject().SetActive(true);
    entry.SetElement(weapons[i]);
    const WeaponData* weapon = weapons[i];
    // Compares addresses, so a match needs the choice to be the very record the tab holds. The tab
    // lists contain no null, so an empty slot matches nothing.
    if (weapon == newPistol_ || weapon == newRifle_ || weapon == newKnife_) {
      SetNewWeapon(entry);
      entry.SetColor(hud->CategorySelectedColor());
    } else {
      entry.SetColor(hud->CategoryNormalColor());
    }
  }
}

void DeathMatchMode::SetNewWeapon(WeaponsCategoryElement& entry) {
  DeathMatchHUD* hud = hud_.Get();
  if (hud == nullptr || entry.weapon == nullptr) return;
  // The previous entry may be this very one, so the normal colour is set before the selected one;
  // in the other order a second click would remove the highlight.
  if (WeaponsCategoryElement* previous = hud->CurrentSelectedCategoty()) previous->SetColor(hud->CategoryNormalColor());
  entry.SetColor(hud->CategorySelectedColor());
  hud->SetCurrentSelectedCategoty(&entry);
  // The weapon's class decides which of the three choices it replaces; the other two are kept. The
  // player receives nothing until ApplyNewWeapon.
  switch (entry.weapon->weaponClass) {
    case WeaponData::Class::Melee: newKnife_ = entry.weapon; break;
    case WeaponData::Class::Secondary: newPistol_ = entry.weapon; break;
    case WeaponData::Class::Primary: newRifle_ = entry.weapon; break;
  }
  ShowCurrentChoice();
}

void DeathMatchMode::ShowCurrentChoice() const {
  DeathMatchHUD* hud = hud_.Get();
  if (hud == nullptr) return;
  if (auto* rifle = hud->PrimaryWeapon()) rifle->SetElement(newRifle_);
  if (auto* pistol = hud->SecondaryWeapon()) pistol->SetElement(newPistol_);
  if (auto* knife = hud->MeleeWeapon()) knife->SetElement(newKnife_);
}

void DeathMatchMode::ApplyNewWeapon() {
  if (WeaponManager* weapons = LocalWeapons()) {
    weapons->RemoveAllWeapons();
    // The knife slot always takes the player's own knife.
    weapons->AddKnife();
    if (newPistol_ != nullptr) weapons->AddWeapon(*newPistol_);
    if (newRifle_ != nullptr) weapons->AddWeapon(*newRifle_);
  }
  // canShop_ is left alone, so within the shop period the player can open the window and choose
  // again.
  HideSelectWeaponPanel();
}

// ---------------------------------------------------------------- bonus weapon

const WeaponData* DeathMatchMode::BonusWeapon() const { return BonusWeapon(lastBonusWeapon_); }

const WeaponData* DeathMatchMode::BonusWeapon(int index) const {
  const auto& names = Assets().dmWeapons;
  if (index < 0 || index >= static_cast<int>(names.size())) return nullptr;
  const ItemsDatabase* database = Database();
  return database != nullptr ? database->GetWeapon(names[static_cast<std::size_t>(index)]) : nullptr;
}

void DeathMatchMode::ResetBonus() {
  nowBonus_ = false;
  currentBonusTime_ = 0.0f;
  DeathMatchHUD* hud = hud_.Get();
  if (hud == nullptr) return;
  SetActive(hud->BonusWeaponPanel(), false);
  // A wait still running is stopped before a new one starts, so one client never has two waits
  // that could both announce a bonus.
  hud->StopRoutine(kBonusWaitRoutine);
  if (hud->isActiveAndEnabled()) hud->StartRoutine(std::string(kBonusWaitRoutine), StartTimerBeforeBonusWeapon());
}

engine::Routine DeathMatchMode::StartTimerBeforeBonusWeapon() {
  engine::Device& device = engine::Device::Current();
  const int wait = engine::RandomRange(device.Random(), Assets().minTimeBeforeBonus, Assets().maxTimeBeforeBonus);
  co_await engine::WaitForSeconds{static_cast<float>(wait)};
  GameController* controller = GameController::Instance();
  const realtime::RealtimeClient* client = CurrentRealtime();
  // The master is checked after the wait, not before it, so a client that took over in the
  // meantime makes the announcement. On the other clients the routine ends here.
  if (controller == nullptr || client == nullptr || !client->IsMasterClient()) co_return;
  controller->View().Rpc("PhotonSetupBonusWeapon", realtime::RpcTarget::All, {GetRandomBonusWeapon()});
}

int DeathMatchMode::GetRandomBonusWeapon() {
  const int count = static_cast<int>(Assets().dmWeapons.size());
  // With a single bonus weapon there is nothing else to alternate with.
  if (count <= 1) return 0;
  // With two or more weapons the result is never the index used last, so the same bonus does not
  // come twice in a row.
  int candidate = 0;
  while (candidate == lastBonusWeapon_) candidate = engine::RandomRange(engine::Device::Current().Random(), 0, count);
  return candidate;
}

void DeathMatchMode::PhotonSetupBonusWeapon(int weaponToBonus) {
  // A client without a local player ignores the bonus, and nowBonus_ stays as it was.
  if (LocalPlayer() == nullptr) return;
  const auto& names = Assets().dmWeapons;
  if (weaponToBonus < 0 || weaponToBonus >= static_cast<int>(names.size())) return;
  nowBonus_ = true;
  // Must be set before BonusWeapon() below, which looks the weapon up by this index.
  lastBonusWeapon_ = weaponToBonus;
  currentBonusTime_ = Assets().bonusTime;
  const WeaponData* bonus = BonusWeapon();
  howManyAddForBonus_ = bonus != nullptr ? bonus->points : 0;
  if (DeathMatchHUD* hud = hud_.Get()) {
    SetText(hud->BonusCount(), "+ " + std::to_string(howManyAddForBonus_));
    SetText(hud->BonusWeaponName(), std::string(NameOf(names[static_cast<std::size_t>(weaponToBonus)])));
    // Outside StartRound the bonus still runs and counts down; only its panel stays hidden.
    SetActive(hud->BonusWeaponPanel(), CurrentRoundState() == RoundState::StartRound);
  }
  UpdateBonusWeaponButton();
}

void DeathMatchMode::UpdateBonusWeaponButton() {
  PlayerNetworkController* player = LocalPlayer();
  DeathMatchHUD* hud = hud_.Get();
  if (player == nullptr || player->Role() == nullptr || hud == nullptr) return;
  const RoundState state = CurrentRoundState();
  if (state == RoundState::None || state == RoundState::WaitPlayer) return;
  const WeaponManager* weapons = LocalWeapons();
  const WeaponData* bonus = BonusWeapon();
  std::string_view key;
  // The label follows what RespawnWithNewWeapon would do: SELECT when the weapon is already owned
  // or the shop period lets the player take it at once, RESPAWN when a new character is needed.
  // Team 0 reads BONUS, as the button does nothing for it.
  if (player->Role()->Team() == 0) {
    key = "BONUS";
  } else if (weapons != nullptr && bonus != nullptr && weapons->HaveWeapon(*bonus)) {
    key = "SELECT";
  } else {
    key = canShop_ ? "SELECT" : "RESPAWN";
  }
  SetText(hud->BonusWeaponButtonText(), Translate(key));
}

void DeathMatchMode::RespawnWithNewWeapon() {
  PlayerNetworkController* player = LocalPlayer();
  GameController* controller = GameController::Instance();
  if (player == nullptr || controller == nullptr || player->Role() == nullptr || player->Role()->Team() == 0) return;
  WeaponManager* weapons = LocalWeapons();
  const WeaponData* bonus = BonusWeapon();
  if (weapons == nullptr || bonus == nullptr) return;
  if (!weapons->HaveWeapon(*bonus)) {
    if (canShop_) {
      weapons->SetWeapon(*bonus);
    } else {
      // Set before CreatePlayer, because PlayerCreated reads it to give the bonus weapon instead
      // of the usual loadout.
      isBonusRespawn_ = true;
      controller->CreatePlayer(player->Role()->Team(), true, -1);
    }
  } else if (weapons->CurrentWeapon() == nullptr || weapons->CurrentWeapon()->data != bonus) {
    weapons->SelectWeapon(*bonus);
  }
  UpdateBonusWeaponButton();
}

// ---------------------------------------------------------------- points list, colours

void DeathMatchMode::UpdatePointsUI() {
  GameController* controller = GameController::Instance();
  DeathMatchHUD* hud = hud_.Get();
  const RoundState state = CurrentRoundState();
  const bool playing = state == RoundState::BeforeRound || state == RoundState::StartRound;
  if (CustomPointsPanel* points = hud != nullptr ? hud->Points() : nullptr) {
    if (playing) {
      points->Show();
      points->UpdatePoints();
    } else {
      points->Hide();
    }
  }
  TimerController* timer = controller != nullptr ? controller->Timer() : nullptr;
  engine::Text* text = timer != nullptr ? timer->TimerUI().timer.Get() : nullptr;
  if (text == nullptr) return;
  // Both places are stored positions, not offsets, so repeated calls do not move the timer
  // further.
  text->gameObject().transform().SetPosition(playing ? underPointsTimerPosition_ : startTimerPosition_);
  text->SetFontSize(playing ? kTimerFontSizeUnderPoints : kTimerFontSize);
}

void DeathMatchMode::SetPlayerColor(const realtime::Player& player) {
  AssignFreePaletteColor(player, Assets().colors.size());
}

// ---------------------------------------------------------------- panels, routines

void DeathMatchMode::ShowWeaponAndControlPanels() const {
  if (auto* weaponsView = WeaponsViewController::Instance()) weaponsView->Show();
  GameController* controller = GameController::Instance();
  if (MatchSubControllers* parts = controller != nullptr ? controller->SubControllers() : nullptr) {
    parts->ShowAllControls();
  }
}

void DeathMatchMode::HideWeaponAndControlPanels() const {
  if (auto* weaponsView = WeaponsViewController::Instance()) weaponsView->Hide();
  GameController* controller = GameController::Instance();
  if (MatchSubControllers* parts = controller != nullptr ? controller->SubControllers() : nullptr) {
    parts->HideAllControls();
  }
}

engine::Routine DeathMatchMode::KillStatus() {
  if (DeathMatchHUD* hud = hud_.Get()) {
    SetText(hud->DeathMatchKillsCounter(), fmt::format("x <b>{0}</b>", killsCount_));
    SetActive(hud->DeathMatchKillsCounter(), true);
    SetActive(hud->DeathMatchKillCroshair(), true);
  }
  // The two waits add up: with delays of 1 and 2 seconds, the marker shows for 1 second and the
  // counter for 3. The HUD is looked up again after each wait, as it may have gone by then.
  co_await engine::WaitForSeconds{Assets().killCroshairDelay};
  if (DeathMatchHUD* hud = hud_.Get()) SetActive(hud->DeathMatchKillCroshair(), false);
  co_await engine::WaitForSeconds{Assets().killStatusDelay};
  if (DeathMatchHUD* hud = hud_.Get()) SetActive(hud->DeathMatchKillsCounter(), false);
}

}  // namespace tavro::game
