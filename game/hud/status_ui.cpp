#include "game/hud/status_ui.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

StatusUI& StatusUI::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& panel = device.CreateObject("statusUI", parent);
  auto& ui = panel.AddComponent<StatusUI>();
  ui.root = &panel;

  engine::GameObject& faderObject = device.CreateObject("fader", &panel);
  ui.fader = &faderObject.AddComponent<engine::Image>();
  ui.fader->SetColor({0.0f, 0.0f, 0.0f, 0.0f});
  faderObject.SetActive(false);
  ui.midleStatus = &device.CreateObject("midleStatus", &panel).AddComponent<engine::Text>();
  ui.midleStatus->gameObject().SetActive(false);
  ui.midleSubStatus = &device.CreateObject("midleSubStatus", &panel).AddComponent<engine::Text>();
  ui.mainStatus = &device.CreateObject("mainStatus", &panel).AddComponent<engine::Text>();
  ui.mainStatus->gameObject().SetActive(false);
  ui.statusParent = &device.CreateObject("statusParent", &panel);

  auto& widgets = engine::WidgetRegistry::On(panel);
  widgets.Register("mainStatus", ui.mainStatus);
  widgets.Register("midleStatus", ui.midleStatus);
  widgets.Register("midleSubStatus", ui.midleSubStatus);
  widgets.Register("fader", ui.fader);
  widgets.Register("statusParent", ui.statusParent);
  return ui;
}

engine::GameObject& StatusUI::CreateStatusElement(engine::Device& device) {
  engine::GameObject& line = device.CreateObject("statusElement");
  device.CreateObject("text", &line).AddComponent<engine::Text>().SetFontSize(30);
  line.SetActive(false);
  return line;
}

}  // namespace tavro::game
