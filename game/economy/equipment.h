#pragma once

#include <vector>

#include "game/economy/equipment_ui.h"
#include "game/items/weapon_data.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

class EquipmentListElement;
class ItemsDatabase;
class PreviewCamera;
class WeaponSkin;

// The launcher's equipment screen: the weapons of a class with a 3D preview,
// the skins of one weapon, and the knife carried into matches. Choices are
// stored per user under the weapon's name and "Knife", where the match reads them.
class Equipment : public engine::Component {
 public:
  // State of the knife choice buttons.
  enum class SelectionStatus { disabled = 0, select = 1, selected = 2 };

  EquipmentUI ui;
  engine::Handle<engine::GameObject> weaponsParent;
  engine::Handle<PreviewCamera> weaponCamera;
  ItemsDatabase* itemsDatabase = nullptr;
  int id = 0;
  int currentSelectedItem = -1;
  bool skinSelection = false;
  const WeaponData* currentWeapon = nullptr;
  engine::Handle<engine::GameObject> currentWeaponModel;
  WeaponData::Class currentWeaponClass = WeaponData::Class::Primary;
  std::vector<engine::Handle<EquipmentListElement>> equipmentList;

  // Builds the screen (hidden) and registers it with the launcher panels.
  // The screen draws the device's item catalogue: throws std::logic_error
  // when the device has no ItemsDatabase.
  static Equipment& Create(engine::Device& device, engine::GameObject* parent);
  static Equipment* Instance(engine::Device& device);

  void OpenEquipment();
  void CloseEquipment();
  // Throws std::out_of_range for a class that does not exist.
  void SetWeaponClass(int classId);
  void DrawWeapons();
  void DrawSkins();
  // Nothing for an index outside the list.
  void SelectItem(int itemId);
  void SelectWeapon(const WeaponData& weapon);
  void SelectSkin(const WeaponSkin& skin);
  void SetWeaponSkin(const WeaponSkin* skin);
  void SetWeaponUI();
  void CheckKnifeAvaialble(const WeaponData& weapon);
  void ActiveSelectionButton(SelectionStatus status);
  void LoadKnife();
  void SelectKnifeButton();
  void SelectKnife(const WeaponData& weapon);

  [[nodiscard]] SelectionStatus KnifeStatus() const { return knifeStatus_; }

 private:
  void ClearList();
  void AddElement(const WeaponData& weapon, const WeaponSkin* skin, bool available);
  void ResetPreviewRotation();

  engine::Handle<engine::GameObject> screen_;
  SelectionStatus knifeStatus_ = SelectionStatus::disabled;
  std::vector<engine::Subscription> buttons_;
};

}  // namespace tavro::game
