/*
 * Builds the murder HUD's widget tree in a template factory and stores each created widget in a
 * handle of the MurderHUD component on the root object. The factory uses the device it is called
 * with, so the handles it fills belong to the copy being made. Widgets are grouped under parents,
 * so that switching one parent hides or shows a whole block. The indexed getters at the end give
 * null for an index outside their array.
 */
#include "game/modes/murder_hud.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {
namespace {

// The position is the panel index: MurderMode asks for 0, 1 or 2 by role, so reordering these
// names would show the wrong role. The loop below runs over murderRolePanels_, so this list must
// have at least as many entries.
constexpr const char* kRolePanelNames[] = {"bystanderPanel", "detectivePanel", "murdererPanel"};

}  // namespace

void MurderHUD::RegisterTemplate(engine::Device& device, const std::string& name) {
  // The name is captured by value because the factory can run long after the caller's string is
  // gone.
  device.templates().Register(name, [name](engine::Device& dev) -> engine::GameObject& {
    engine::GameObject& root = dev.CreateObject(name);
    auto& hud = root.AddComponent<MurderHUD>();
    auto& widgets = engine::WidgetRegistry::On(root);

    engine::GameObject& roles = widgets.AddObject("murderRoles");
    hud.murderRoles_ = &roles;
    hud.playerTeamMurder_ = &widgets.Add<engine::Text>("playerTeamMurder", &roles);
    for (std::size_t i = 0; i < hud.murderRolePanels_.size(); ++i) {
      engine::GameObject& panel = dev.CreateObject(kRolePanelNames[i], &roles);
      panel.SetActive(false);
      hud.murderRolePanels_[i] = &panel;
    }
    widgets.RegisterArray("murderRolePanels", hud.murderRolePanels_);

    engine::GameObject& counter = widgets.AddObject("evidenceCountPanel");
    hud.evidenceCountPanel_ = &counter;
    hud.evidenceCountText_ = &widgets.Add<engine::Text>("evidenceCountText", &counter);
    hud.evidenceCountText_->SetText("0");

    hud.fakeNameBackground_ = &widgets.Add<engine::Image>("fakeNameBackground");
    // Being a child of the background, the name follows it when MurderMode switches the background
    // on or off, so it needs no switching of its own.
    hud.fakeName_ = &widgets.Add<engine::Text>("fakeName", &hud.fakeNameBackground_->gameObject());

    hud.pickUpButton_ = &widgets.Add<engine::Button>("pickUpButton");
    hud.pickUpWeaponButton_ = &widgets.Add<engine::Button>("pickUpWeaponButton");
    hud.dressingUpButton_ = &widgets.Add<engine::Button>("dressingUpButton");
    hud.showHideWeaponButton_ = &widgets.Add<engine::Button>("showHideWeaponButton");
    hud.showHideWeaponImage_ =
        &widgets.Add<engine::Image>("showHideWeaponImage", &hud.showHideWeaponButton_->gameObject());

    // The pictures the show/hide button takes its look from; never shown themselves.
    engine::GameObject& pictures = dev.CreateObject("weaponVisibilityPictures", &root);
    pictures.SetActive(false);
    constexpr const char* kStates[] = {"Shown", "Hidden"};
    // Index 0 makes "murderWeaponShown" with sprite "MurderWeaponShown", index 1 makes
    // "murderWeaponHidden" with "MurderWeaponHidden"; the detective pair follows the same order.
    // MurderMode takes index 1 for a new player, whose weapon starts hidden.
    for (std::size_t i = 0; i < 2; ++i) {
      auto& murder =
          dev.CreateObject(std::string("murderWeapon") + kStates[i], &pictures).AddComponent<engine::Image>();
      murder.SetSprite(std::string("MurderWeapon") + kStates[i]);
      hud.murderWeaponVisibility_[i] = &murder;
      auto& detective =
          dev.CreateObject(std::string("detectiveWeapon") + kStates[i], &pictures).AddComponent<engine::Image>();
      detective.SetSprite(std::string("DetectiveWeapon") + kStates[i]);
      hud.detectiveWeaponVisibility_[i] = &detective;
    }
    widgets.RegisterArray("murderWeaponVisibility", hud.murderWeaponVisibility_);
    widgets.RegisterArray("detectiveWeaponVisibility", hud.detectiveWeaponVisibility_);

    for (engine::GameObject* hidden :
         {&roles, &counter, &hud.fakeNameBackground_->gameObject(), &hud.pickUpButton_->gameObject(),
          &hud.pickUpWeaponButton_->gameObject(), &hud.dressingUpButton_->gameObject(),
          &hud.showHideWeaponButton_->gameObject()}) {
      hidden->SetActive(false);
    }
    return root;
  });
}

// An index of 2 or more gives null instead of reading past the array, so callers must test the
// result before taking its sprite.
engine::Image* MurderHUD::MurderWeaponVisibility(std::size_t index) const {
  return index < murderWeaponVisibility_.size() ? murderWeaponVisibility_[index].Get() : nullptr;
}

engine::Image* MurderHUD::DetectiveWeaponVisibility(std::size_t index) const {
  return index < detectiveWeaponVisibility_.size() ? detectiveWeaponVisibility_[index].Get() : nullptr;
}

engine::GameObject* MurderHUD::MurderRolePanel(std::size_t index) const {
  return index < murderRolePanels_.size() ? murderRolePanels_[index].Get() : nullptr;
}

}  // namespace tavro::game
