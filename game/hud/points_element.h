#pragma once

#include <string>

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// One row of the leading players list: a score on the player's colour.
class PointsElement : public engine::Component {
 public:
  engine::Handle<engine::Text> points;
  engine::Handle<engine::Image> pointsBackground;
  engine::Handle<engine::Image> icon;
  engine::Handle<engine::Image> background;
  int pointsCount = 0;

  [[nodiscard]] int Count() const { return pointsCount; }

  void Init(int count, const glm::vec4& color);
  void Init(int count, const glm::vec4& color, const glm::vec4& pointsColor);
  void Init(int count, const glm::vec4& color, const std::string& sprite);

  // A row as the list's element template describes it, under parent.
  static PointsElement& Create(engine::Device& device, engine::GameObject* parent);
};

}  // namespace tavro::game
