#pragma once

#include <string>

#include "platform/engine/component.h"

namespace tavro::game {

// What a scene object shows: drawn while enabled, with the named material.
class SceneRenderer : public engine::Component {
 public:
  std::string material;
};

}  // namespace tavro::game
