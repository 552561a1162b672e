#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
}

namespace tavro::game {

class WeaponManager;
class WeaponScript;
class WeaponsUI;

// The weapon HUD of a match scene: which controls show, the zoom through a
// sight, the reload button's picture and the damage numbers.
class WeaponsViewController : public engine::Component {
 public:
  static constexpr float kDamagePopupSeconds = 0.55f;
  static constexpr float kNormalFieldOfView = 60.0f;
  static constexpr float kScopeFieldOfView = 18.0f;
  static constexpr float kCalimatorFieldOfView = 38.0f;
  static constexpr float kScopeSensitivityDivisor = 2.5f;
  static constexpr float kCalimatorSensitivityDivisor = 1.5f;

  // The current device's controller, or null outside a match scene.
  static WeaponsViewController* Instance();

  engine::Handle<WeaponsUI> weaponsUI;

  void Init();
  void ChangeWeaponButton();
  void ActivateWeaponUI(bool active);
  void ActiveCrosshair(bool active);
  void SetActiveWeaponChange(bool active);
  void UpdateReloadSprite(bool reload);
  void SendDamagePopup(const std::string& text);
  void ActiveZoom(bool active);
  void ZoomButton();
  void EnableScope();
  void DisableScope();
  // Puts MainFieldOfView() and WeaponFieldOfView() on the match's cameras.
  void ApplyFieldsOfView() const;
  void Show();
  void Hide();

  [[nodiscard]] bool Zoom() const { return zoom_; }
  // What the main and the weapon camera show, in degrees.
  [[nodiscard]] float MainFieldOfView() const { return mainFieldOfView_; }
  [[nodiscard]] float WeaponFieldOfView() const { return weaponFieldOfView_; }

 private:
  void Awake() override;
  void Start() override;

  [[nodiscard]] WeaponManager* LocalManager() const;
  [[nodiscard]] WeaponScript* CurrentFirstPerson() const;
  void SetActiveRunButton(bool active) const;
  engine::GameObject& TakeDamageElement();

  bool zoom_ = false;
  float mainFieldOfView_ = kNormalFieldOfView;
  float weaponFieldOfView_ = kNormalFieldOfView;
  std::vector<engine::Handle<engine::GameObject>> damagePool_;
  engine::Subscription changeWeaponClicks_;
  engine::Subscription zoomClicks_;
};

}  // namespace tavro::game
