/*
 * Builds the hide-and-seek HUD from a template: a role group with one panel per team id, a stamina
 * slider with its fill image, and three texts. The panels and the slider start inactive;
 * HideAndSeekMode later shows the panel of the local player's team, and the bar while stamina is
 * in use.
 */
#include "game/modes/hide_and_seek_hud.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {
namespace {

// Indexed by team id, so the order matters and the length must match kRolePanels.
constexpr const char* kRolePanelNames[] = {"noRolePanel", "hiderPanel", "seekerPanel"};

}  // namespace

void HideAndSeekHUD::RegisterTemplate(engine::Device& device, const std::string& name) {
  device.templates().Register(name, [name](engine::Device& dev) -> engine::GameObject& {
    engine::GameObject& root = dev.CreateObject(name);
    auto& hud = root.AddComponent<HideAndSeekHUD>();
    auto& widgets = engine::WidgetRegistry::On(root);

    engine::GameObject& roles = widgets.AddObject("playerRolesHideAndSeek");
    hud.playerRolesHideAndSeek_ = &roles;
    for (std::size_t team = 0; team < kRolePanels; ++team) {
      engine::GameObject& panel = dev.CreateObject(kRolePanelNames[team], &roles);
      panel.SetActive(false);
      hud.playerRolesHideAndSeekPanels_[team] = &panel;
    }
    widgets.RegisterArray("playerRolesHideAndSeekPanels", hud.playerRolesHideAndSeekPanels_);

    hud.runSlider_ = &widgets.Add<engine::Slider>("runSlider");
    // Starts full without raising a change event, and takes no input because the rules drive it.
    hud.runSlider_->SetValueWithoutNotify(hud.runSlider_->maxValue());
    hud.runSlider_->SetInteractable(false);
    // A child of the slider, so it is hidden and shown together with the bar.
    hud.runBarHNS_ = &widgets.Add<engine::Image>("runBarHNS", &hud.runSlider_->gameObject());
    hud.runSlider_->gameObject().SetActive(false);

    hud.seakersLeft_ = &widgets.Add<engine::Text>("seakersLeft");
    hud.hidersLeft_ = &widgets.Add<engine::Text>("hidersLeft");
    hud.playerInfo_ = &widgets.Add<engine::Text>("playerInfo");
    return root;
  });
}

// Ids past the last panel give null: 2 finds seekerPanel, 3 finds nothing.
engine::GameObject* HideAndSeekHUD::RolePanel(std::size_t teamId) const {
  return teamId < playerRolesHideAndSeekPanels_.size() ? playerRolesHideAndSeekPanels_[teamId].Get() : nullptr;
}

}  // namespace tavro::game
