/*
 * Runs the map screen at the start of a scene and the fade on quitting, both on the same
 * InitializationUI. The start-up sequence is a routine that launches fades as tweens, so either
 * entry point first calls StopScreen to end both kinds of work.
 */
#include "game/hud/load_screen_controller.h"

#include "game/match/map_settings.h"
#include "game/match/match_event_log.h"
#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_tweens.h"

namespace tavro::game {
namespace {

// Start-up timing: the map appears at 0.1 s, the panel starts to fade at 0.1 + 2.4 = 2.5 s and is
// gone at 3.0 s. The fader's 0.4 s run inside the 2.4 s hold and add nothing.
constexpr float kMapShownAfterSeconds = 0.1f;
constexpr float kFaderOutSeconds = 0.4f;
constexpr float kMapHeldSeconds = 2.4f;
constexpr float kPanelOutSeconds = 0.5f;
constexpr float kQuitFaderSeconds = 0.15f;

template <class T>
void SetWidgetActive(const engine::Handle<T>& widget, bool active) {
  if (widget) widget->gameObject().SetActive(active);
}

}  // namespace

void LoadScreenController::OpenInitializationScreen() {
  LogMatchEvent("init_screen");
  // Calling this again restarts the sequence instead of running two side by side.
  StopScreen();
  StartRoutine(kInitializationRoutine, Initialization());
}

// Fades run apart from the routine that started them, so stopping the routine alone is not enough.
void LoadScreenController::StopScreen() {
  StopRoutine(kInitializationRoutine);
  if (initializationUI.root) device().tweens().Kill(*initializationUI.root);
  if (initializationUI.initializationFader) device().tweens().Kill(initializationUI.initializationFader->gameObject());
}

engine::Routine LoadScreenController::Initialization() {
  InitializationUI& ui = initializationUI;
  // An earlier run leaves both alphas at 0, so they are set back before the screen shows.
  if (ui.initializationPanel) ui.initializationPanel->SetAlpha(1.0f);
  if (ui.initializationFader) ui.initializationFader->SetAlpha(1.0f);
  ui.Show();
  co_await engine::WaitForSeconds{kMapShownAfterSeconds};
  // Without map settings the image and name keep their previous content but are still shown below.
  if (const MapSettings* map = MapSettings::instance()) {
    if (ui.initializationMapImage) ui.initializationMapImage->SetSprite(map->mapSprite);
    if (ui.initializationMapName) ui.initializationMapName->SetText(TranslateKey(device(), map->mapName));
  }
  SetWidgetActive(ui.initializationMapImage, true);
  SetWidgetActive(ui.initializationMapName, true);
  if (ui.initializationFader) engine::FadeAlpha(*ui.initializationFader, 0.0f, kFaderOutSeconds);
  co_await engine::WaitForSeconds{kMapHeldSeconds};
  if (!ui.initializationPanel) co_return;
  // The screen is hidden only when the fade completes, so the fade itself stays visible.
  engine::FadeAlpha(*ui.initializationPanel, 0.0f, kPanelOutSeconds,
                    {.onComplete = [this] { initializationUI.Hide(); }});
}

void LoadScreenController::OpenQuitFader() {
  LogMatchEvent("quit_fader");
  InitializationUI& ui = initializationUI;
  // A start-up screen still fading away would hide the fader again.
  StopScreen();
  // A finished start-up leaves the panel at alpha 0.
  if (ui.initializationPanel) ui.initializationPanel->SetAlpha(1.0f);
  SetWidgetActive(ui.initializationMapName, false);
  SetWidgetActive(ui.initializationMapImage, false);
  ui.Show();
  // The fader's alpha is not reset first, so the fade starts from where start-up left it, 0 after
  // a full run.
  if (ui.initializationFader) engine::FadeAlpha(*ui.initializationFader, 1.0f, kQuitFaderSeconds);
}

}  // namespace tavro::game
