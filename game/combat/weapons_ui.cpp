/*
 * Assembles the weapon panel under a HUD object and hands back the component that holds its
 * widgets. Construction also makes the damage number template available on the device, so that
 * popups can later be instantiated by name. The panel only builds and exposes controls; no click
 * handlers are attached here. Show and Hide switch the whole panel, independently of the active
 * state of each control inside it.
 */
#include "game/combat/weapons_ui.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {
namespace {

// One damage number: a text that the weapon HUD pools.
engine::GameObject& BuildDamageElement(engine::Device& device) {
  engine::GameObject& element = device.CreateObject("damageElement");
  element.AddComponent<engine::Text>();
  return element;
}

}  // namespace

WeaponsUI& WeaponsUI::BuildWeaponsUI(engine::GameObject& hud) {
  engine::Device& device = hud.device();
  // Templates belong to the device, not the panel, so a second panel on the same device finds the
  // name taken and reuses the first registration.
  if (!device.templates().Has(kDamageElementTemplate))
    device.templates().Register(kDamageElementTemplate, BuildDamageElement);

  engine::GameObject& panel = device.CreateObject("weaponsUI", &hud);
  auto& ui = panel.AddComponent<WeaponsUI>();
  auto& widgets = engine::WidgetRegistry::On(panel);

  // The fire and reload controls are kept as whole objects, while zoom and change-weapon are kept
  // as buttons, whose object is reached through gameObject().
  ui.fireButton_ = &widgets.AddObject("fireButton");
  ui.fireButton_->AddComponent<engine::Button>();
  ui.fireButton2_ = &widgets.AddObject("fireButton2");
  ui.fireButton2_->AddComponent<engine::Button>();
  engine::GameObject& reload = widgets.AddObject("reloadButton");
  reload.AddComponent<engine::Button>();
  ui.reloadButton_ = &reload;
  ui.reloadImage_ = &reload.AddComponent<engine::Image>();
  // The image sits on the reload button's own object, so it needs a separate registration to be
  // found under its own name.
  widgets.Register("reloadImage", *ui.reloadImage_);
  ui.reloadImage_->SetSprite(ui.reloadSprite_);
  ui.zoomButton_ = &widgets.Add<engine::Button>("zoomButton");
  ui.changeNewWeaponButton_ = &widgets.Add<engine::Button>("changeNewWeaponButton");
  ui.croshair_ = &widgets.Add<engine::Image>("croshair");
  ui.scope_ = &widgets.Add<engine::Image>("scope");
  ui.autoShootingDistance_ = &widgets.Add<engine::Text>("autoShootingDistance");
  ui.damageParent_ = &widgets.AddObject("damageParent").transform();

  // Controls appear when a weapon is taken out; the scope only while zoomed.
  ui.fireButton_->SetActive(false);
  ui.fireButton2_->SetActive(false);
  reload.SetActive(false);
  ui.zoomButton_->gameObject().SetActive(false);
  ui.changeNewWeaponButton_->gameObject().SetActive(false);
  ui.scope_->gameObject().SetActive(false);
  ui.autoShootingDistance_->gameObject().SetActive(false);
  return ui;
}

void WeaponsUI::Show() { gameObject().SetActive(true); }

void WeaponsUI::Hide() { gameObject().SetActive(false); }

}  // namespace tavro::game
