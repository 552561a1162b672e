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
  ui.nowSpectateName = &device.CreateObject("nowSpectateName", &panel).AddComponent<engine::Text>();
  ui.spectateNext = &device.CreateObject("spectateNext", &panel).AddComponent<engine::Button>();
  ui.spectatePrevious = &device.CreateObject("spectatePrevious", &panel).AddComponent<engine::Button>();
  auto& widgets = engine::WidgetRegistry::On(panel);
  widgets.Register("nowSpectateName", ui.nowSpectateName);
  widgets.Register("spectateNext", ui.spectateNext);
  widgets.Register("spectatePrevious", ui.spectatePrevious);
  panel.SetActive(false);
  return ui;
}

void SpectatorUI::Show() { gameObject().SetActive(true); }
void SpectatorUI::Hide() { gameObject().SetActive(false); }
bool SpectatorUI::IsShown() const { return gameObject().activeSelf(); }

void SpectatorUI::SetChangeButtonsVisible(bool visible) {
  if (spectateNext) spectateNext->gameObject().SetActive(visible);
  if (spectatePrevious) spectatePrevious->gameObject().SetActive(visible);
}

}  // namespace tavro::game
