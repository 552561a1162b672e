/*
 * Builds the gifts-farming HUD: the registered template creates a root object, attaches the HUD
 * component and gives it handles to three texts and a button. That work runs when the template is
 * instantiated, not when it is registered.
 */
#include "game/modes/gifts_farming_hud.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

void GiftsFarmingHUD::RegisterTemplate(engine::Device& device, const std::string& name) {
  device.templates().Register(name, [name](engine::Device& dev) -> engine::GameObject& {
    engine::GameObject& root = dev.CreateObject(name);
    auto& hud = root.AddComponent<GiftsFarmingHUD>();
    auto& widgets = engine::WidgetRegistry::On(root);
    hud.viewsCounter_ = &widgets.Add<engine::Text>("viewsCounter");
    hud.untilGift_ = &widgets.Add<engine::Text>("untilGift");
    hud.timerBeforeNextView_ = &widgets.Add<engine::Text>("timerBeforeNextView");
    hud.watchAd_ = &widgets.Add<engine::Button>("watchAd");
    // Hidden from the start; GiftsFarmingMode shows it once an advert can be watched.
    hud.watchAd_->gameObject().SetActive(false);
    return root;
  });
}

}  // namespace tavro::game
