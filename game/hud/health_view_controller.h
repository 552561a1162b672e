#pragma once

#include <string>

#include "game/hud/health_ui.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"

namespace tavro::game {

// Shows the local player's health where the mode has a health bar, and
// flashes the pain overlay on every hit.
class HealthViewController : public engine::Component {
 public:
  static constexpr const char* kPainRoutine = "Pain";

  HealthUI healthUI;

  // Shows value when the mode has a health bar and value is not empty;
  // hides the read-out otherwise.
  void UpdateHealthUI(const std::string& value);
  // Starts the pain flash again from the beginning.
  void ActivePainScreen();

 private:
  engine::Routine Pain();
};

}  // namespace tavro::game
