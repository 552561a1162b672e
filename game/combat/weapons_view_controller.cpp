/*
 * Drives the weapon HUD of the local player: it shows and hides controls, runs the zoom and
 * recycles damage numbers. The player's weapon manager is looked up through the game controller on
 * each use instead of being stored, so a changed player or weapon is picked up at once. Zooming
 * changes the sensitivity, the overlay, the weapon models, the run button and the camera angles
 * together, and DisableScope is the single way back to the normal state. Most calls do nothing for
 * a widget or controller that is absent.
 */
#include "game/combat/weapons_view_controller.h"

#include <spdlog/fmt/fmt.h>

#include "game/account/settings.h"
#include "game/combat/weapon_manager.h"
#include "game/combat/weapon_script.h"
#include "game/combat/weapons_ui.h"
#include "game/match/camera_controller.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/game_settings.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/player_network_controller.h"
#include "game/match/room_properties.h"
#include "game/match/scene_instance.h"
#include "platform/engine/camera.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {
namespace {

constexpr std::string_view kEasySubMode = "Easy";

void SetActive(engine::GameObject* object, bool active) {
  if (object != nullptr) object->SetActive(active);
}

// Widgets are components, so this overload switches the object that carries them; the one above
// takes the object directly.
template <class T>
void SetActive(T* widget, bool active) {
  if (widget != nullptr) widget->gameObject().SetActive(active);
}

}  // namespace

// Needs a current device; without one there is no scene to look in and the result is null.
WeaponsViewController* WeaponsViewController::Instance() {
  engine::Device* device = engine::Device::CurrentOrNull();
  return device != nullptr ? SceneInstance<WeaponsViewController>::Of(*device) : nullptr;
}

void WeaponsViewController::Awake() { SceneInstance<WeaponsViewController>::Set(device(), *this); }

void WeaponsViewController::Start() { Init(); }

// The panel must be assigned before Start runs, since with no panel this returns without
// connecting any button.
void WeaponsViewController::Init() {
  WeaponsUI* ui = weaponsUI.Get();
  if (ui == nullptr) return;
  if (auto* button = ui->ChangeNewWeaponButton()) {
    changeWeaponClicks_ = button->onClick.Subscribe([this] { ChangeWeaponButton(); });
  }
  if (auto* button = ui->ZoomButton()) zoomClicks_ = button->onClick.Subscribe([this] { ZoomButton(); });
}

WeaponManager* WeaponsViewController::LocalManager() const {
  const GameController* controller = GameController::Instance();
  const PlayerNetworkController* player = controller != nullptr ? controller->Player() : nullptr;
  return player != nullptr ? player->gameObject().GetComponent<WeaponManager>() : nullptr;
}

// Null at any step of the chain, from no controller to no weapon in hand, gives null, so callers
// need just one check.
WeaponScript* WeaponsViewController::CurrentFirstPerson() const {
  const WeaponManager* manager = LocalManager();
  const Weapon* current = manager != nullptr ? manager->CurrentWeapon() : nullptr;
  return current != nullptr ? current->firstPersonWeapon.Get() : nullptr;
}

void WeaponsViewController::ChangeWeaponButton() {
  if (WeaponManager* manager = LocalManager()) manager->ChangeWeapon();
}

void WeaponsViewController::ActivateWeaponUI(bool active) {
  WeaponsUI* ui = weaponsUI.Get();
  if (ui == nullptr) return;
  const GameController* controller = GameController::Instance();
  const GameMode* mode = controller != nullptr ? controller->GameMode() : nullptr;
  // In the Murder game type the reload button is left exactly as it is, neither shown nor hidden.
  // When no mode is known the button follows the flag as usual.
  if (mode == nullptr || mode->Settings().GameType() != GameType::Murder) SetActive(ui->ReloadButton(), active);
  // Automatic shooting fires by itself in the easy sub-mode: no fire buttons.
  const bool showFire = active && RoomPropertiesHandler::GameSubMode() != kEasySubMode;
  SetActive(ui->FireButton(), showFire);
  SetActive(ui->FireButton2(), showFire);
  const WeaponManager* manager = LocalManager();
  // Showing this button takes both the flag and a manager that allows changing; hiding needs only
  // a false flag. SetActiveWeaponChange skips the manager's check.
  SetActive(ui->ChangeNewWeaponButton(), active && manager != nullptr && manager->CanChangeWeapons());
}

void WeaponsViewController::ActiveCrosshair(bool active) {
  if (WeaponsUI* ui = weaponsUI.Get()) SetActive(ui->Croshair(), active);
}

void WeaponsViewController::SetActiveWeaponChange(bool active) {
  if (WeaponsUI* ui = weaponsUI.Get()) SetActive(ui->ChangeNewWeaponButton(), active);
}

void WeaponsViewController::UpdateReloadSprite(bool reload) {
  WeaponsUI* ui = weaponsUI.Get();
  engine::Image* image = ui != nullptr ? ui->ReloadImage() : nullptr;
  if (image != nullptr) image->SetSprite(reload ? ui->ReloadSprite() : ui->ViewSprite());
}

// The caller must have checked weaponsUI, because a new element is built through it without a
// test. Pooled elements are reused oldest first, and handles whose object has since been destroyed
// are discarded until a live one turns up or the pool is empty.
engine::GameObject& WeaponsViewController::TakeDamageElement() {
  while (!damagePool_.empty()) {
    engine::Handle<engine::GameObject> pooled = damagePool_.front();
    damagePool_.erase(damagePool_.begin());
    if (pooled) {
      pooled->SetActive(true);
      return *pooled;
    }
  }
  WeaponsUI& ui = *weaponsUI;
  engine::GameObject& element = device().Instantiate(ui.DamageElement());
  if (engine::Transform* parent = ui.DamageParent()) element.SetParent(&parent->gameObject(), false);
  element.transform().SetLocalScale(glm::vec3(1.0f));
  element.transform().SetLocalPosition(glm::vec3(0.0f));
  element.SetActive(true);
  return element;
}

void WeaponsViewController::SendDamagePopup(const std::string& text) {
  if (!weaponsUI) return;
  engine::GameObject& element = TakeDamageElement();
  // A reused element still has its old place among its siblings, so it is moved to the end, where
  // a new one would be.
  element.SetAsLastSibling();
  element.SetName(fmt::format("Damage_{}", device().clock().time()));
  if (auto* label = element.GetComponent<engine::Text>()) label->SetText(text);
  // The delayed step holds handles rather than references, since the element or this controller
  // may be destroyed within the 0.55 seconds.
  engine::Handle<engine::GameObject> shown = &element;
  engine::Handle<WeaponsViewController> self = this;
  device().Delay(kDamagePopupSeconds, [shown, self] {
    if (!shown || !self) return;
    shown->SetActive(false);
    // The element joins the pool only after it has been hidden, so a number still on screen cannot
    // be taken for another popup. The pool therefore grows to as many elements as were shown at
    // once.
    self->damagePool_.push_back(shown);
  });
}

// Removing the zoom control also leaves the zoom, as the player would otherwise have no button to
// get out of it.
void WeaponsViewController::ActiveZoom(bool active) {
  if (WeaponsUI* ui = weaponsUI.Get()) SetActive(ui->ZoomButton(), active);
  if (!active) DisableScope();
}

void WeaponsViewController::ZoomButton() {
  if (zoom_) {
    DisableScope();
  } else {
    EnableScope();
  }
}

void WeaponsViewController::SetActiveRunButton(bool active) const {
  if (auto* parts = device().Find<MatchSubControllers>()) parts->SetActiveRunButton(active);
}

void WeaponsViewController::EnableScope() {
  SetActiveRunButton(false);
  WeaponsUI* ui = weaponsUI.Get();
  WeaponScript* weapon = CurrentFirstPerson();
  const ZoomType type = weapon != nullptr ? weapon->zoomType : ZoomType::Disabled;
  if (type == ZoomType::Scope) {
    // Loading first makes the divisor apply to the loaded value and not to one already divided by
    // an earlier zoom. A loaded 5.0 becomes 5.0 / 2.5 = 2.0 here, however often the scope is
    // entered.
    Settings::LoadSensitivity();
    Settings::SetSensitivity(Settings::GetSensitivity() / kScopeSensitivityDivisor, false);
    if (ui != nullptr) {
      SetActive(ui->Croshair(), false);
      SetActive(ui->Scope(), true);
    }
    // The weapon cannot be null here, because a missing weapon gives ZoomType::Disabled above. Its
    // models are hidden while the scope overlay is up, and DisableScope shows them again.
    weapon->EnableWeaponModels(false);
    mainFieldOfView_ = kScopeFieldOfView;
  } else if (type == ZoomType::Calimator) {
    Settings::LoadSensitivity();
    Settings::SetSensitivity(Settings::GetSensitivity() / kCalimatorSensitivityDivisor, false);
    if (ui != nullptr) {
      // This sight keeps the crosshair and the weapon models and uses no overlay, with a milder
      // zoom of 38 degrees against 18 for the scope.
      SetActive(ui->Croshair(), true);
      SetActive(ui->Scope(), false);
    }
    mainFieldOfView_ = kCalimatorFieldOfView;
  }
  zoom_ = true;
  ApplyFieldsOfView();
}

// Every value is set outright instead of being undone step by step, so this can also run when no
// zoom is on, as ActiveZoom(false) may cause.
void WeaponsViewController::DisableScope() {
  if (WeaponsUI* ui = weaponsUI.Get()) {
    SetActive(ui->Croshair(), true);
    SetActive(ui->Scope(), false);
  }
  SetActiveRunButton(true);
  mainFieldOfView_ = kNormalFieldOfView;
  weaponFieldOfView_ = kNormalFieldOfView;
  if (WeaponScript* weapon = CurrentFirstPerson()) weapon->EnableWeaponModels(true);
  zoom_ = false;
  // Drops the divided sensitivity by loading it again; no copy of the earlier value is kept in
  // this class.
  Settings::LoadSensitivity();
  ApplyFieldsOfView();
}

// The angles are stored in the fields even when there is no camera rig yet, so calling this again
// once the rig exists puts the current zoom on it.
void WeaponsViewController::ApplyFieldsOfView() const {
  const GameController* controller = GameController::Instance();
  const CameraController* rig = controller != nullptr ? controller->CameraController() : nullptr;
  if (rig == nullptr) return;
  if (engine::Camera* main = rig->MainCamera()) main->fieldOfView = mainFieldOfView_;
  if (engine::Camera* weapon = rig->WeaponCamera()) weapon->fieldOfView = weaponFieldOfView_;
}

void WeaponsViewController::Show() {
  if (WeaponsUI* ui = weaponsUI.Get()) ui->Show();
}

void WeaponsViewController::Hide() {
  if (WeaponsUI* ui = weaponsUI.Get()) ui->Hide();
}

}  // namespace tavro::game
