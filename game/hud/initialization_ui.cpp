/*
 * Builds the covering screen as a single hidden panel whose children are stacked in creation
 * order: picture, name, then fader. The caller gets handles to each part and must activate the
 * panel to show it.
 */
#include "game/hud/initialization_ui.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

InitializationUI BuildInitializationUI(engine::Device& device, engine::GameObject& parent) {
  InitializationUI ui;
  engine::GameObject& panel = device.CreateObject("initializationUI", &parent);
  auto& widgets = engine::WidgetRegistry::On(panel);
  auto& group = panel.AddComponent<engine::CanvasGroup>();
  // This name leads to the canvas group, through which the whole screen can be faded at once, and
  // not to the panel object.
  widgets.Register("initializationPanel", group);

  auto& mapImage = widgets.Add<engine::Image>("initializationMapImage");
  auto& mapName = widgets.Add<engine::Text>("initializationMapName");
  mapName.SetFontSize(60);
  mapName.SetAlignment(engine::TextAlignment::MiddleCenter);
  // Last child: drawn over the map picture and name.
  auto& fader = widgets.Add<engine::Image>("initializationFader");
  // Opaque from the start, so once the panel is shown the picture and name stay covered until the
  // fader's alpha is lowered.
  fader.SetColor({0.0f, 0.0f, 0.0f, 1.0f});

  ui.root = &panel;
  ui.initializationPanel = &group;
  ui.initializationFader = &fader;
  ui.initializationMapImage = &mapImage;
  ui.initializationMapName = &mapName;
  panel.SetActive(false);
  return ui;
}

}  // namespace tavro::game
