#pragma once

#include <string>

#include "game/hud/hud_base.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The hunger-games HUD: the offer of the box in sight (the weapon to take,
// or the weapon to swap for and the held one it replaces) with its two
// buttons, and the winner's name. Every widget is registered under its field
// name; both buttons start hidden.
class HungerGamesHUD : public HUDBase {
 public:
  // Registers the HUD template under `name` (the hunger-games record's "hud").
  static void RegisterTemplate(engine::Device& device, const std::string& name);

  [[nodiscard]] engine::Text* WinerName() const { return winerName_.Get(); }
  [[nodiscard]] engine::Text* PickUpWeaponName() const { return pickUpWeaponName_.Get(); }
  [[nodiscard]] engine::Text* ToChangeWeaponName() const { return toChangeWeaponName_.Get(); }
  [[nodiscard]] engine::Text* MyChangeWeaponName() const { return myChangeWeaponName_.Get(); }
  [[nodiscard]] engine::Button* PickUpSpawnedWeaponButton() const { return pickUpSpawnedWeaponButton_.Get(); }
  [[nodiscard]] engine::Button* ChangeWeaponButton() const { return changeWeaponButton_.Get(); }

 private:
  engine::Handle<engine::Text> winerName_;
  engine::Handle<engine::Text> pickUpWeaponName_;
  engine::Handle<engine::Text> toChangeWeaponName_;
  engine::Handle<engine::Text> myChangeWeaponName_;
  engine::Handle<engine::Button> pickUpSpawnedWeaponButton_;
  engine::Handle<engine::Button> changeWeaponButton_;
};

}  // namespace tavro::game
