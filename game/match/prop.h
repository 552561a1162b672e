#pragma once

#include <string>

#include "platform/engine/component.h"

namespace tavro::game {

// A disguise prop: scenery, or the shape a disguised character hides in.
class Prop : public engine::Component {
 public:
  std::string name;
  float offset = 0.0f;  // height above the character's origin
  bool isPlayer = false;
  int id = 0;

  [[nodiscard]] int GetId() const { return id; }
  // Marks the prop as a disguised character's and places it `offset` above its parent.
  void SetPlayer(bool player);
  // Damage to a disguised character's prop goes to that character.
  void ApplyDamage(int damage);
  void Active(bool active);
};

}  // namespace tavro::game
