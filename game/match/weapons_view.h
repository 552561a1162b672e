#pragma once

#include <string>

namespace tavro::game {

// The weapon HUD as the health rules and the match controller reach it: the
// combat subsystem installs one on the device for each match scene; without
// one these calls are skipped.
class WeaponsView {
 public:
  virtual ~WeaponsView() = default;

  virtual void ActivateWeaponUI(bool active) = 0;
  virtual void ActiveCrosshair(bool active) = 0;
  // A damage number shown to the player who dealt it.
  virtual void SendDamagePopup(const std::string& text) = 0;
};

}  // namespace tavro::game
