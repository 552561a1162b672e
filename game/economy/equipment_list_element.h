#pragma once

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class WeaponSkin;
struct WeaponData;

// One entry of the equipment list: a weapon (with its selected skin) or one
// skin of the current weapon. Tapping it selects it, locked or not.
class EquipmentListElement : public engine::Component {
 public:
  engine::Handle<engine::Image> icon;
  engine::Handle<engine::Image> quality;
  engine::Handle<engine::Image> background;
  engine::Handle<engine::Image> fade;
  engine::Handle<engine::Text> elementName;
  engine::Handle<engine::GameObject> lockedPanel;
  engine::Handle<engine::Button> button;
  int currentId = 0;
  bool isAvailable = false;
  const WeaponSkin* skin = nullptr;
  const WeaponData* weapon = nullptr;

  static EquipmentListElement& Create(engine::Device& device, engine::GameObject& parent, int id,
                                      const WeaponData& weapon, const WeaponSkin* skin, bool available);

  [[nodiscard]] int Id() const { return currentId; }
  [[nodiscard]] const WeaponSkin* Skin() const { return skin; }
  [[nodiscard]] const WeaponData* Weapon() const { return weapon; }

 private:
  engine::Subscription tapped_;
};

}  // namespace tavro::game
