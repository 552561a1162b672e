#pragma once

#include <memory>

#include "platform/engine/component.h"

namespace tavro::realtime {
class TransformSync;
}

namespace tavro::game {

// Keeps a network object's position and rotation in step: the owner's copy
// sends its pose, remote copies show the replicated pose.
class NetworkTransform : public engine::Component {
 public:
  NetworkTransform();
  ~NetworkTransform() override;

 private:
  void Awake() override;
  void LateUpdate() override;

  std::unique_ptr<realtime::TransformSync> sync_;
  bool mine_ = false;
};

}  // namespace tavro::game
