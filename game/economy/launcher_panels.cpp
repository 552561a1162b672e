/*
 * Switches between the launcher's screens, keeping one panel current. Screens register an open and
 * a close action per panel; OpenPanel runs the old panel's close, then the new panel's open, and
 * then tells the listeners.
 */
#include "game/economy/launcher_panels.h"

#include <string>

#include "game/match/audio_manager.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace tavro::game {

LauncherPanels& LauncherPanels::Create(engine::Device& device, engine::GameObject* parent) {
  return device.CreateObject("LauncherPanels", parent).AddComponent<LauncherPanels>();
}

LauncherPanels* LauncherPanels::Instance(engine::Device& device) {
  return device.world().FindObjectOfType<LauncherPanels>(true);
}

// Registering a panel again replaces both of its actions.
void LauncherPanels::Register(LauncherPanel panel, std::function<void()> open, std::function<void()> close) {
  actions_[static_cast<std::size_t>(panel)] = Actions{std::move(open), std::move(close)};
}

void LauncherPanels::OpenPanel(LauncherPanel panel) {
  // Asking for the panel already shown runs no action and raises no event.
  if (panel == currentPanel_) return;
  // The closing action may open nothing else: the current panel changes first.
  const LauncherPanel closed = currentPanel_;
  const Actions& leaving = actions_[static_cast<std::size_t>(closed)];
  currentPanel_ = panel;
  if (leaving.close) leaving.close();
  const Actions& entering = actions_[static_cast<std::size_t>(panel)];
  if (entering.open) entering.open();
  // Listeners are told last, with the old panel first, when both actions have finished.
  onSwitched.Raise(closed, panel);
}

void LauncherPanels::PlaySound(std::string_view name) const {
  AudioManager::instance(device()).Play(std::string(name));
}

}  // namespace tavro::game
