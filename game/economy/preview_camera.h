#pragma once

#include "platform/engine/component.h"

namespace tavro::game {

// The camera that draws a launcher preview model; on while its object is active.
class PreviewCamera : public engine::Component {
 public:
  bool orthographic = false;
};

}  // namespace tavro::game
