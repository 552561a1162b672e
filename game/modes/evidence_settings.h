#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

// The root of one evidence object of the murder mode: which evidence spawn
// point it uses and used before, and its visual variants.
class EvidenceSettings : public engine::Component {
 public:
  static constexpr std::string_view kTemplateName = "MurderEvidence";

  int lastPoseId = -1;
  int currentPoseID = -1;
  // Index in the mode's list of evidence objects.
  int id = 0;
  // Visual variants; element 0 is the one shown.
  std::vector<engine::Handle<engine::GameObject>> evidences;

  // Frees both spawn points and takes the object out of the world.
  void ResetEvidence();

  // An evidence object whose variant carries a trigger tagged "Evidence" on
  // the pickup layer, where the look ray finds it.
  static void RegisterTemplate(engine::Device& device);
};

}  // namespace tavro::game
