#pragma once

#include <string>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"

namespace tavro::game {

// The weapon model other players see in the character's hand.
class ThirdPersonWeapon : public engine::Component {
 public:
  // The skin texture the model is drawn with.
  std::string mainTexture;

  void Show();
  void Hide();
  // Remembers where the off-hand grip rests, before any hand offset.
  void Init();
  // Moves the off-hand grip by the character model's offset.
  void SetHandOffset(const glm::vec3& offset);

  [[nodiscard]] glm::vec3 HandOffset() const { return handOffset_; }

 private:
  glm::vec3 gripRest_{0.0f};
  glm::vec3 handOffset_{0.0f};
};

}  // namespace tavro::game
