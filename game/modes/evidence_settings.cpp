/*
 * Registers a code-built template for an evidence object, a root with one tagged trigger box
 * beneath it, and returns a used object to its unplaced, inactive state.
 */
#include "game/modes/evidence_settings.h"

#include <glm/vec3.hpp>

#include "game/modes/murder_mode.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/templates.h"

namespace tavro::game {
namespace {

// A small box lying on the floor, large enough to aim at from standing height.
constexpr glm::vec3 kEvidenceSize{0.4f, 0.3f, 0.4f};

}  // namespace

void EvidenceSettings::ResetEvidence() {
  // Back to the initial -1 of both fields; id and the variants survive, so the object can be
  // placed again.
  lastPoseId = -1;
  currentPoseID = -1;
  gameObject().SetActive(false);
}

void EvidenceSettings::RegisterTemplate(engine::Device& device) {
  device.templates().Register(std::string(kTemplateName), [](engine::Device& dev) -> engine::GameObject& {
    engine::GameObject& root = dev.CreateObject(std::string(kTemplateName));
    auto& settings = root.AddComponent<EvidenceSettings>();
    engine::GameObject& variant = dev.CreateObject("Evidence0", &root);
    variant.SetTag(std::string(MurderMode::EVIDANCE_TAG));
    variant.SetLayer(engine::layers::Pickup);
    // Raised by half the height, 0.3 / 2 = 0.15, so a box centred on the variant stands on the
    // root's origin instead of sinking halfway below it.
    variant.transform().SetLocalPosition(glm::vec3(0.0f, kEvidenceSize.y / 2.0f, 0.0f));
    auto& box = variant.AddComponent<engine::BoxCollider>();
    box.SetSize(kEvidenceSize);
    box.SetIsTrigger(true);
    settings.evidences.emplace_back(&variant);
    return root;
  });
}

}  // namespace tavro::game
