/*
 * Builds the spectator panel with its name text and two buttons, and shows or hides it by
 * switching its object on and off. The buttons are switched separately, so their setting survives
 * hiding and showing the panel.
 */
#include "game/match/spectator_ui.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

SpectatorUI& SpectatorUI::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& panel = device.CreateObject("spectatorUI", parent);
  auto& ui = panel.AddComponent<SpectatorUI>();
  auto& widgets = engine::WidgetRegistry::On(panel);
  ui.nowSpectateName = &widgets.Add<engine::Text>("nowSpectateName");
  ui.spectateNext = &widgets.Add<engine::Button>("spectateNext");
  ui.spectatePrevious = &widgets.Add<engine::Button>("spectatePrevious");
  panel.SetActive(false);
  return ui;
}

void SpectatorUI::Show() { gameObject().SetActive(true); }
void SpectatorUI::Hide() { gameObject().SetActive(false); }
bool SpectatorUI::IsShown() const { return gameObject().activeSelf(); }

// Both handles are tested because they are empty until Create fills them, and a button's object
// may be gone later.
void SpectatorUI::SetChangeButtonsVisible(bool visible) {
  if (spectateNext) spectateNext->gameObject().SetActive(visible);
  if (spectatePrevious) spectatePrevious->gameObject().SetActive(visible);
}

}  // namespace tavro::game
