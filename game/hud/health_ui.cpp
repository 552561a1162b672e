/*
 * Builds the health text and the pain overlay as two sibling objects under one parent, both
 * hidden, and returns handles to them.
 */
#include "game/hud/health_ui.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

HealthUI BuildHealthUI(engine::Device& device, engine::GameObject& parent) {
  HealthUI ui;
  engine::GameObject& panel = device.CreateObject("healthUI", &parent);
  auto& widgets = engine::WidgetRegistry::On(panel);
  auto& health = widgets.Add<engine::Text>("health");
  health.SetFontSize(40);

  engine::GameObject& overlay = device.CreateObject("pain", &parent);
  auto& pain = overlay.AddComponent<engine::Image>();
  // Dark red at alpha 0, so a flash has to animate the alpha alone and the first one rises from
  // nothing.
  pain.SetColor({0.6f, 0.0f, 0.0f, 0.0f});
  engine::WidgetRegistry::On(overlay).Register("pain", pain);

  // root names the read-out's panel alone; the overlay is switched through the object of pain.
  ui.root = &panel;
  ui.health = &health;
  ui.pain = &pain;
  panel.SetActive(false);
  overlay.SetActive(false);
  return ui;
}

}  // namespace tavro::game
