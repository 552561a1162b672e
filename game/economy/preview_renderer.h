#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"

namespace tavro::game {

// One material of a preview model: its name and the texture it is drawn with.
struct PreviewMaterial {
  std::string name;
  std::string mainTexture;  // "_MainTex"
};

// The drawn mesh of a launcher preview model (a weapon, a character, a hat):
// the materials the screens retexture. `skinned` marks a character's body
// meshes, which clothes skins look through; a plain mesh is a worn object.
class PreviewRenderer : public engine::Component {
 public:
  bool skinned = false;
  std::vector<PreviewMaterial> materials;

  // The first material whose name contains `part`; none when no name does.
  [[nodiscard]] PreviewMaterial* FindMaterial(std::string_view part);
};

}  // namespace tavro::game
