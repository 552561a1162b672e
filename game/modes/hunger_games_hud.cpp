/*
 * Hands the device a factory that builds the HUD object, its widgets and the component's handles
 * to them in one go, each time the template is instantiated.
 */
#include "game/modes/hunger_games_hud.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

void HungerGamesHUD::RegisterTemplate(engine::Device& device, const std::string& name) {
  // The lambda copies name because it runs after this call has returned, when the caller's string
  // may be gone.
  device.templates().Register(name, [name](engine::Device& dev) -> engine::GameObject& {
    engine::GameObject& root = dev.CreateObject(name);
    auto& hud = root.AddComponent<HungerGamesHUD>();
    auto& widgets = engine::WidgetRegistry::On(root);
    hud.winerName_ = &widgets.Add<engine::Text>("winerName");
    hud.pickUpWeaponName_ = &widgets.Add<engine::Text>("pickUpWeaponName");
    hud.toChangeWeaponName_ = &widgets.Add<engine::Text>("toChangeWeaponName");
    hud.myChangeWeaponName_ = &widgets.Add<engine::Text>("myChangeWeaponName");
    hud.pickUpSpawnedWeaponButton_ = &widgets.Add<engine::Button>("pickUpSpawnedWeaponButton");
    hud.changeWeaponButton_ = &widgets.Add<engine::Button>("changeWeaponButton");
    // Only the buttons' own objects are switched off; the texts stay active and show nothing until
    // the mode writes to them.
    hud.pickUpSpawnedWeaponButton_->gameObject().SetActive(false);
    hud.changeWeaponButton_->gameObject().SetActive(false);
    return root;
  });
}

}  // namespace tavro::game
