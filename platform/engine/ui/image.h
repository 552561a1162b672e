#pragma once

#include <string>
#include <utility>

#include "platform/engine/ui/graphic.h"

namespace tavro::engine {

// A picture: the name of its sprite (empty for a plain coloured rectangle),
// its tint and how much of it is filled (bars, cooldown rings).
class Image : public Graphic {
 public:
  [[nodiscard]] const std::string& sprite() const { return sprite_; }
  void SetSprite(std::string sprite) { sprite_ = std::move(sprite); }
  [[nodiscard]] float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float amount);  // clamped to [0, 1]

 private:
  std::string sprite_;
  float fillAmount_ = 1.0f;
};

}  // namespace tavro::engine
