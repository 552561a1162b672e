/*
 * Fills the gaps among the mode HUD templates by walking the mode records and registering a plain
 * HUD for each name still free.
 */
#include "game/hud/hud_base.h"

#include <string>

#include "game/match/main_settings.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"

namespace tavro::game {

void HUDBase::RegisterMissingTemplates(engine::Device& device) {
  const MainSettings* settings = MainSettings::Of(device);
  if (settings == nullptr) return;
  for (const auto& mode : settings->gameModes()) {
    const std::string& name = mode->Hud();
    if (name.empty() || device.templates().Has(name)) continue;
    // The lambda keeps its own copy of name, because the template is instantiated long after this
    // loop has ended.
    device.templates().Register(name, [name](engine::Device& dev) -> engine::GameObject& {
      engine::GameObject& hud = dev.CreateObject(name);
      hud.AddComponent<HUDBase>();
      return hud;
    });
  }
}

}  // namespace tavro::game
