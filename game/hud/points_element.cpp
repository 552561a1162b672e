/*
 * Builds and fills one row of the leading players list. Create makes the row and its widgets, and
 * the Init overloads then write the score and colours, the two longer ones building on the first.
 */
#include "game/hud/points_element.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

void PointsElement::Init(int count, const glm::vec4& color) {
  // Stored even when there is no text widget, so Count() still matches the last Init.
  pointsCount = count;
  if (points) points->SetText(std::to_string(count));
  if (background) background->SetColor(color);
}

void PointsElement::Init(int count, const glm::vec4& color, const glm::vec4& pointsColor) {
  Init(count, color);
  if (pointsBackground) pointsBackground->SetColor(pointsColor);
}

// Leaves the colour behind the points as it was; only the overload with pointsColor changes it.
void PointsElement::Init(int count, const glm::vec4& color, const std::string& sprite) {
  Init(count, color);
  if (icon) icon->SetSprite(sprite);
}

PointsElement& PointsElement::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& row = device.CreateObject("element", parent);
  auto& element = row.AddComponent<PointsElement>();
  element.background = &row.AddComponent<engine::Image>();
  element.pointsBackground = &device.CreateObject("pointsBackground", &row).AddComponent<engine::Image>();
  element.icon = &device.CreateObject("icon", &row).AddComponent<engine::Image>();
  // Placed under pointsBackground, so the number moves and hides with its backing image.
  element.points = &device.CreateObject("points", &element.pointsBackground->gameObject()).AddComponent<engine::Text>();
  // Each row has its own registry, so the same four names can repeat from row to row.
  auto& widgets = engine::WidgetRegistry::On(row);
  widgets.Register("points", element.points);
  widgets.Register("pointsBackground", element.pointsBackground);
  widgets.Register("icon", element.icon);
  widgets.Register("background", element.background);
  return element;
}

}  // namespace tavro::game
