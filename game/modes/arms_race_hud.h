#pragma once

#include <string>

#include "game/hud/hud_base.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class ArmsRacePointsPanel;

// The arms race HUD: the leading players by kills, the weapon of the current
// ladder step and the one after it, each with its icon, name and step
// ("3 / 10"), and the marker a kill shows. Every widget is registered under
// its field name.
class ArmsRaceHUD : public HUDBase {
 public:
  // Registers the HUD template under `name`.
  static void RegisterTemplate(engine::Device& device, const std::string& name);

  [[nodiscard]] ArmsRacePointsPanel* PointsPanel() const { return pointsPanel_.Get(); }
  [[nodiscard]] engine::GameObject* CurrentWeaponPanel() const { return currentWeaponPanel_.Get(); }
  [[nodiscard]] engine::Image* CurrentWeaponIcon() const { return currentWeaponIcon_.Get(); }
  [[nodiscard]] engine::Text* CurrentWeaponName() const { return currentWeaponName_.Get(); }
  [[nodiscard]] engine::Text* CurrentWeaponNumber() const { return currentWeaponNumber_.Get(); }
  [[nodiscard]] engine::GameObject* NextWeaponPanel() const { return nextWeaponPanel_.Get(); }
  [[nodiscard]] engine::Image* NextWeaponIcon() const { return nextWeaponIcon_.Get(); }
  [[nodiscard]] engine::Text* NextWeaponName() const { return nextWeaponName_.Get(); }
  [[nodiscard]] engine::Text* NextWeaponNumber() const { return nextWeaponNumber_.Get(); }
  [[nodiscard]] engine::GameObject* KillCroshair() const { return killCroshair_.Get(); }

 private:
  void Build();

  engine::Handle<ArmsRacePointsPanel> pointsPanel_;
  engine::Handle<engine::GameObject> currentWeaponPanel_;
  engine::Handle<engine::Image> currentWeaponIcon_;
  engine::Handle<engine::Text> currentWeaponName_;
  engine::Handle<engine::Text> currentWeaponNumber_;
  engine::Handle<engine::GameObject> nextWeaponPanel_;
  engine::Handle<engine::Image> nextWeaponIcon_;
  engine::Handle<engine::Text> nextWeaponName_;
  engine::Handle<engine::Text> nextWeaponNumber_;
  engine::Handle<engine::GameObject> killCroshair_;
};

}  // namespace tavro::game
