#pragma once

#include <vector>

#include <glm/vec4.hpp>

#include "game/hud/ui_panel.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

class PlayerNetworkController;
class PointsElement;

// The small list of leading players the scoring modes show: the best
// maxCount players by kills, the local player's score on its own colour.
class PointsPanel : public engine::Component, public UIPanel {
 public:
  static constexpr float kRedrawDelaySeconds = 1.0f;

  int maxCount = 3;
  glm::vec4 defaultPointsBack{0.0f, 0.0f, 0.0f, 0.6f};
  std::vector<engine::Handle<PointsElement>> points;

  // Redraws a second from now (scores arrive as property notices meanwhile);
  // every request gives its own redraw.
  void UpdatePoints();
  void RedrawList();
  void DisablePoints();

  [[nodiscard]] virtual int GetPoints(PlayerNetworkController& player) const;
  // The colour of a player's row: the player's own colour.
  [[nodiscard]] virtual glm::vec4 RowColor(const PlayerNetworkController& player) const;
  // The match's characters, highest score first.
  [[nodiscard]] virtual std::vector<PlayerNetworkController*> GetSortedPlayers() const;

  // Builds the list panel (registered by field name) under parent.
  static PointsPanel& Create(engine::Device& device, engine::GameObject* parent);

 protected:
  template <class Panel>
  static Panel& Build(engine::Device& device, engine::GameObject* parent, const char* name);
  // The characters sorted by a score, highest first.
  [[nodiscard]] std::vector<PlayerNetworkController*> SortedBy(bool usePoints) const;
};

}  // namespace tavro::game

#include "platform/engine/device.h"
#include "platform/engine/ui/widget_registry.h"

template <class Panel>
Panel& tavro::game::PointsPanel::Build(engine::Device& device, engine::GameObject* parent, const char* name) {
  engine::GameObject& object = device.CreateObject(name, parent);
  auto& panel = object.AddComponent<Panel>();
  panel.root = &object;
  engine::WidgetRegistry::On(object).Register("root", &object);
  return panel;
}
