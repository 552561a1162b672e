/*
 * Builds the widget tree of the arms race HUD and fills its handles on the way. RegisterTemplate
 * stores a factory with the device; running it creates an object, attaches the component and calls
 * Build before anyone receives the object. The weapon panels and the kill marker start inactive,
 * because ArmsRaceMode switches them on once there is something to show.
 */
#include "game/modes/arms_race_hud.h"

#include "game/match/translate_key.h"
#include "game/modes/arms_race_points_panel.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

void ArmsRaceHUD::RegisterTemplate(engine::Device& device, const std::string& name) {
  // The lambda copies `name`, so the factory does not depend on the caller's string staying alive.
  device.templates().Register(name, [name](engine::Device& dev) -> engine::GameObject& {
    engine::GameObject& object = dev.CreateObject(name);
    object.AddComponent<ArmsRaceHUD>().Build();
    return object;
  });
}

void ArmsRaceHUD::Build() {
  engine::GameObject& hud = gameObject();
  auto& widgets = engine::WidgetRegistry::On(hud);

  pointsPanel_ = &ArmsRacePointsPanel::Create(device(), &hud);
  widgets.Register("pointsPanel", pointsPanel_);

  engine::GameObject& current = widgets.AddObject("currentWeaponPanel");
  currentWeaponPanel_ = &current;
  currentWeaponIcon_ = &widgets.Add<engine::Image>("currentWeaponIcon", &current);
  currentWeaponName_ = &widgets.Add<engine::Text>("currentWeaponName", &current);
  currentWeaponNumber_ = &widgets.Add<engine::Text>("currentWeaponNumber", &current);
  current.SetActive(false);

  engine::GameObject& next = widgets.AddObject("nextWeaponPanel");
  nextWeaponPanel_ = &next;
  // The caption is translated once, here; icons, names and steps are filled in later by
  // ShowWeapon.
  widgets.Add<engine::Text>("nextWeaponCaption", &next).SetText(TranslateKey(device(), "NextWeapon"));
  nextWeaponIcon_ = &widgets.Add<engine::Image>("nextWeaponIcon", &next);
  nextWeaponName_ = &widgets.Add<engine::Text>("nextWeaponName", &next);
  nextWeaponNumber_ = &widgets.Add<engine::Text>("nextWeaponNumber", &next);
  next.SetActive(false);

  killCroshair_ = &widgets.Add<engine::Image>("killCroshair").gameObject();
  killCroshair_->SetActive(false);
}

}  // namespace tavro::game
