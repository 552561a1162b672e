#include "game/economy/preview_renderer.h"

#include <utility>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"

namespace tavro::game {

PreviewMaterial* PreviewRenderer::FindMaterial(std::string_view part) {
  for (PreviewMaterial& material : materials) {
    // The match is case-sensitive, and the pointer leads into `materials`, so adding or removing
    // entries can invalidate it.
    if (material.name.find(part) != std::string::npos) return &material;
  }
  return nullptr;
}

PreviewModel SpawnPreviewModel(engine::Device& device, std::string_view templateName, std::string standInName,
                               engine::GameObject* parent) {
  if (!templateName.empty() && device.templates().Has(templateName)) {
    return {device.Instantiate(templateName, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), parent)};
  }
  engine::GameObject& model = device.CreateObject(std::move(standInName), parent);
  return {model, &model.AddComponent<PreviewRenderer>()};
}

}  // namespace tavro::game
