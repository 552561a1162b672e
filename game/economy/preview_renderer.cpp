#include "game/economy/preview_renderer.h"

namespace tavro::game {

PreviewMaterial* PreviewRenderer::FindMaterial(std::string_view part) {
  for (PreviewMaterial& material : materials) {
    if (material.name.find(part) != std::string::npos) return &material;
  }
  return nullptr;
}

}  // namespace tavro::game
