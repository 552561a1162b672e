/*
 * Builds the status panel's widgets in their resting state and makes single feed lines on request.
 * StatusController then switches the widgets on as it has something to show.
 */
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

  auto& widgets = engine::WidgetRegistry::On(panel);
  ui.fader = &widgets.Add<engine::Image>("fader");
  // Starting at alpha 0 lets the first darkening rise from clear.
  ui.fader->SetColor({0.0f, 0.0f, 0.0f, 0.0f});
  ui.fader->gameObject().SetActive(false);
  ui.midleStatus = &widgets.Add<engine::Text>("midleStatus");
  ui.midleStatus->gameObject().SetActive(false);
  // Stays active, because its setter changes only the text.
  ui.midleSubStatus = &widgets.Add<engine::Text>("midleSubStatus");
  ui.mainStatus = &widgets.Add<engine::Text>("mainStatus");
  ui.mainStatus->gameObject().SetActive(false);
  ui.statusParent = &widgets.AddObject("statusParent");
  return ui;
}

// The line has no parent yet; the caller attaches it to statusParent and activates it. Its text
// sits on a child object, so the label has to be looked up among the children.
engine::GameObject& StatusUI::CreateStatusElement(engine::Device& device) {
  engine::GameObject& line = device.CreateObject("statusElement");
  device.CreateObject("text", &line).AddComponent<engine::Text>().SetFontSize(30);
  line.SetActive(false);
  return line;
}

}  // namespace tavro::game
