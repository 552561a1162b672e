#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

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

// A spawned preview model; `standIn` is its mesh when the device had no
// template and a stand-in was made, for the caller to give its materials.
struct PreviewModel {
  engine::GameObject& object;
  PreviewRenderer* standIn = nullptr;
};

// The device's template `templateName` instantiated under parent or, when the
// name is empty or the device has no such template, a stand-in object named
// `standInName` with one empty PreviewRenderer.
PreviewModel SpawnPreviewModel(engine::Device& device, std::string_view templateName, std::string standInName,
                               engine::GameObject* parent);

}  // namespace tavro::game
