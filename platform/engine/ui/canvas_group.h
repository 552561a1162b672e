#pragma once

#include "platform/engine/component.h"

namespace tavro::engine {

class GameObject;

// Alpha and interaction switches for an object and everything under it. A
// widget is interactable only when every enabled group on its object and
// above allows it; a tap reaches it only when every such group blocks
// raycasts. The group's alpha multiplies into how its children are drawn.
class CanvasGroup : public Component {
 public:
  [[nodiscard]] float alpha() const { return alpha_; }
  void SetAlpha(float alpha);  // clamped to [0, 1]
  [[nodiscard]] bool interactable() const { return interactable_; }
  void SetInteractable(bool interactable) { interactable_ = interactable; }
  [[nodiscard]] bool blocksRaycasts() const { return blocksRaycasts_; }
  void SetBlocksRaycasts(bool blocks) { blocksRaycasts_ = blocks; }

 private:
  float alpha_ = 1.0f;
  bool interactable_ = true;
  bool blocksRaycasts_ = true;
};

// Whether the groups on `object` and its ancestors let its widgets be used.
[[nodiscard]] bool GroupsAllowInteraction(const GameObject& object);
// Whether those groups let a tap through to its widgets (interaction allowed
// and raycasts blocked by all of them).
[[nodiscard]] bool GroupsAllowTap(const GameObject& object);
// The product of the alphas of the enabled groups on `object` and above.
[[nodiscard]] float GroupAlpha(const GameObject& object);

}  // namespace tavro::engine
