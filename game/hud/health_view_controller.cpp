/*
 * Switches the health text by the mode's health-bar setting and runs the pain flash as a named
 * routine, so that a new hit can stop the running flash before starting its own.
 */
#include "game/hud/health_view_controller.h"

#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_tweens.h"

namespace tavro::game {
namespace {

constexpr float kPainAlpha = 0.8f;
constexpr float kPainRiseSeconds = 0.2f;
constexpr float kPainHoldSeconds = 0.3f;
constexpr float kPainFadeSeconds = 0.3f;
constexpr float kPainTailSeconds = 0.4f;

bool ModeShowsHealth() {
  const GameController* controller = GameController::Instance();
  return controller != nullptr && controller->GameMode() != nullptr &&
         controller->GameMode()->Settings().EnableHealthBar();
}

}  // namespace

void HealthViewController::UpdateHealthUI(const std::string& value) {
  if (ModeShowsHealth() && !value.empty()) {
    if (healthUI.health) healthUI.health->SetText(value);
    healthUI.Show();
  } else {
    healthUI.Hide();
  }
}

void HealthViewController::ActivePainScreen() {
  if (!healthUI.pain) return;
  StopRoutine(kPainRoutine);
  // The fades of the flash that was cut short would fight the new one.
  device().tweens().Kill(healthUI.pain->gameObject());
  StartRoutine(kPainRoutine, Pain());
}

engine::Routine HealthViewController::Pain() {
  healthUI.pain->gameObject().SetActive(true);
  engine::FadeAlpha(*healthUI.pain, kPainAlpha, kPainRiseSeconds);
  co_await engine::WaitForSeconds{kPainHoldSeconds};
  // The overlay can be destroyed during a wait, so its handle is tested again after each one.
  if (!healthUI.pain) co_return;
  engine::FadeAlpha(*healthUI.pain, 0.0f, kPainFadeSeconds);
  co_await engine::WaitForSeconds{kPainTailSeconds};
  if (healthUI.pain) healthUI.pain->gameObject().SetActive(false);
}

}  // namespace tavro::game
