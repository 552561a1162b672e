#pragma once

#include <string>
#include <utility>

#include <glm/vec4.hpp>

#include "platform/engine/component.h"

namespace tavro::game {

// What the modes make of a player for everyone to see, on every copy of a
// networked character: the palette colour and the disguise name. The modes
// write it when they set a player up; panels and look rays read it.
class CharacterCustomData : public engine::Component {
 public:
  // Index into the mode's colour palette, and the colour it stands for.
  int playerColorId = 0;
  glm::vec4 playerColor{1.0f};
  // Index of the translated disguise name, and its text ("" while none).
  int subNameId = -1;
  std::string subName;

  void SetColorId(int id) { playerColorId = id; }
  void SetColor(const glm::vec4& color) { playerColor = color; }
  void SetSubNameId(int id) { subNameId = id; }
  void SetSubName(std::string name) { subName = std::move(name); }
};

}  // namespace tavro::game
