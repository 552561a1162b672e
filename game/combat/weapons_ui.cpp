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

// A widget of type T on a new child of the panel, registered under `name`.
template <class T>
T& AddWidget(engine::GameObject& panel, engine::WidgetRegistry& widgets, const char* name) {
  auto& widget = panel.device().CreateObject(name, &panel).AddComponent<T>();
  widgets.Register(name, widget);
  return widget;
}

}  // namespace

WeaponsUI& WeaponsUI::BuildWeaponsUI(engine::GameObject& hud) {
  engine::Device& device = hud.device();
  if (!device.templates().Has(kDamageElementTemplate))
    device.templates().Register(kDamageElementTemplate, BuildDamageElement);

  engine::GameObject& panel = device.CreateObject("weaponsUI", &hud);
  auto& ui = panel.AddComponent<WeaponsUI>();
  auto& widgets = engine::WidgetRegistry::On(panel);
  const auto object = [&](const char* name) -> engine::GameObject& {
    engine::GameObject& created = device.CreateObject(name, &panel);
    widgets.Register(name, created);
    return created;
  };

  ui.fireButton_ = &object("fireButton");
  ui.fireButton_->AddComponent<engine::Button>();
  ui.fireButton2_ = &object("fireButton2");
  ui.fireButton2_->AddComponent<engine::Button>();
  engine::GameObject& reload = object("reloadButton");
  reload.AddComponent<engine::Button>();
  ui.reloadButton_ = &reload;
  ui.reloadImage_ = &reload.AddComponent<engine::Image>();
  widgets.Register("reloadImage", *ui.reloadImage_);
  ui.reloadImage_->SetSprite(ui.reloadSprite_);
  ui.zoomButton_ = &AddWidget<engine::Button>(panel, widgets, "zoomButton");
  ui.changeNewWeaponButton_ = &AddWidget<engine::Button>(panel, widgets, "changeNewWeaponButton");
  ui.croshair_ = &AddWidget<engine::Image>(panel, widgets, "croshair");
  ui.scope_ = &AddWidget<engine::Image>(panel, widgets, "scope");
  ui.autoShootingDistance_ = &AddWidget<engine::Text>(panel, widgets, "autoShootingDistance");
  ui.damageParent_ = &object("damageParent").transform();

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
