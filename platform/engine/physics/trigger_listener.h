#pragma once

namespace tavro::engine {

class Collider;

// Implemented by components that want to hear about trigger contacts of the
// colliders on their own object: `class Ladder : public Component, public
// TriggerListener`. Both objects of a pair are told, once when the contact
// starts and once when it ends; a collider that is disabled or destroyed while
// in contact ends its contacts at that moment, while it still exists.
class TriggerListener {
 public:
  virtual ~TriggerListener() = default;
  virtual void OnTriggerEnter(Collider& other) = 0;
  virtual void OnTriggerExit(Collider& other) = 0;
};

}  // namespace tavro::engine
