#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace tavro::engine

namespace tavro::game {

// The in-match weapon panel: fire, reload, zoom and change-weapon controls,
// crosshair, scope overlay, the automatic-shooting distance and the damage
// numbers. Built by BuildWeaponsUI; every field is registered by its name.
class WeaponsUI : public engine::Component {
 public:
  static constexpr const char* kDamageElementTemplate = "WeaponsUI.damageElement";

  // Builds the panel under `hud`, hidden fire controls included, and
  // registers each field under its name.
  static WeaponsUI& BuildWeaponsUI(engine::GameObject& hud);

  [[nodiscard]] engine::GameObject* FireButton() const { return fireButton_.Get(); }
  [[nodiscard]] engine::GameObject* FireButton2() const { return fireButton2_.Get(); }
  [[nodiscard]] engine::GameObject* ReloadButton() const { return reloadButton_.Get(); }
  [[nodiscard]] engine::Button* ZoomButton() const { return zoomButton_.Get(); }
  [[nodiscard]] engine::Button* ChangeNewWeaponButton() const { return changeNewWeaponButton_.Get(); }
  [[nodiscard]] engine::Image* Croshair() const { return croshair_.Get(); }
  [[nodiscard]] engine::Image* Scope() const { return scope_.Get(); }
  [[nodiscard]] engine::Text* AutoShootingDistance() const { return autoShootingDistance_.Get(); }
  [[nodiscard]] engine::Transform* DamageParent() const { return damageParent_.Get(); }
  [[nodiscard]] const std::string& DamageElement() const { return damageElement_; }
  [[nodiscard]] engine::Image* ReloadImage() const { return reloadImage_.Get(); }
  [[nodiscard]] const std::string& ReloadSprite() const { return reloadSprite_; }
  [[nodiscard]] const std::string& ViewSprite() const { return viewSprite_; }

  void Show();
  void Hide();

 private:
  engine::Handle<engine::GameObject> fireButton_;
  engine::Handle<engine::GameObject> fireButton2_;
  engine::Handle<engine::GameObject> reloadButton_;
  engine::Handle<engine::Button> zoomButton_;
  engine::Handle<engine::Button> changeNewWeaponButton_;
  engine::Handle<engine::Image> croshair_;
  engine::Handle<engine::Image> scope_;
  engine::Handle<engine::Text> autoShootingDistance_;
  engine::Handle<engine::Transform> damageParent_;
  std::string damageElement_ = kDamageElementTemplate;
  engine::Handle<engine::Image> reloadImage_;
  std::string reloadSprite_ = "weapon_reload";
  std::string viewSprite_ = "weapon_view";
};

}  // namespace tavro::game
