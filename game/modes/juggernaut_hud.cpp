/*
 * Builds the HUD object that tells a player their role. The registered template creates an object,
 * attaches the component and runs Build, which makes one hidden panel per role. The mode later
 * fetches panels by index and switches on the one for the local team.
 */
#include "game/modes/juggernaut_hud.h"

#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {
namespace {

// Both tables are indexed by team minus one, so their order must agree: entry 0 serves team 1,
// entry 1 team 2.
constexpr std::array<const char*, JuggernautHUD::kRolePanels> kPanelNames = {"soldierPanel", "juggernautPanel"};
constexpr std::array<const char*, JuggernautHUD::kRolePanels> kTaskKeys = {"JuggernautSoldierTask", "JuggernautTask"};

}  // namespace

void JuggernautHUD::RegisterTemplate(engine::Device& device, const std::string& name) {
  device.templates().Register(name, [name](engine::Device& dev) -> engine::GameObject& {
    engine::GameObject& object = dev.CreateObject(name);
    object.AddComponent<JuggernautHUD>().Build();
    return object;
  });
}

void JuggernautHUD::Build() {
  auto& widgets = engine::WidgetRegistry::On(gameObject());
  engine::GameObject& roles = device().CreateObject("juggernautRoles", &gameObject());
  for (std::size_t i = 0; i < kRolePanels; ++i) {
    engine::GameObject& panel = device().CreateObject(kPanelNames[i], &roles);
    device().CreateObject("task", &panel).AddComponent<engine::Text>().SetText(TranslateKey(device(), kTaskKeys[i]));
    // Stays hidden until ShowRolePanel picks one by team.
    panel.SetActive(false);
    juggernautRoles_[i] = &panel;
  }
  widgets.RegisterArray("juggernautRoles", juggernautRoles_);
}

engine::GameObject* JuggernautHUD::JuggernautRole(std::size_t index) const {
  return index < juggernautRoles_.size() ? juggernautRoles_[index].Get() : nullptr;
}

}  // namespace tavro::game
