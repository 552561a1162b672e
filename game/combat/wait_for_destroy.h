#pragma once

#include "platform/engine/component.h"

namespace tavro::game {

// Destroys its object lifeTime seconds after it was created.
class WaitForDestroy : public engine::Component {
 public:
  float lifeTime = 2.0f;

 private:
  void Start() override;
};

}  // namespace tavro::game
