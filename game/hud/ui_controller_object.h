#pragma once

#include <string>

#include <glm/vec3.hpp>

#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
class Image;
}  // namespace tavro::engine

namespace tavro::game {

// One touch button of a layout: its stored name, its widget and picture, its
// defaults and where and how large it is now. A negative size index means the
// button's size is fixed.
struct UIControllerObject {
  std::string name;
  engine::Handle<engine::GameObject> element;
  engine::Handle<engine::Image> image;
  glm::vec3 resetPose{0.0f};
  int resetScale = 0;
  glm::vec3 currentPose{0.0f};
  int currentScale = 0;
  bool ignoreTransparency = false;
};

}  // namespace tavro::game
