#pragma once

#include <array>
#include <vector>

#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
class Text;
class WidgetRegistry;
}  // namespace tavro::engine

namespace tavro::game {

// The widgets of the equipment screen, registered by these field names.
struct EquipmentUI {
  static constexpr std::size_t kStats = 4;    // damage, mobility, fire rate, capacity
  static constexpr std::size_t kClasses = 3;  // primary, secondary, melee

  engine::Handle<engine::GameObject> equipmentPanel;
  engine::Handle<engine::GameObject> equipmentRoot;
  engine::Handle<engine::GameObject> equipmentElement;
  engine::Handle<engine::Text> weaponName;
  engine::Handle<engine::Text> weaponClass;
  engine::Handle<engine::Text> weaponSkin;
  engine::Handle<engine::Image> weaponSkinQuality;
  std::array<engine::Handle<engine::Image>, kStats> equipmentStatsImages;
  std::array<engine::Handle<engine::Text>, kStats> equipmentStatsTexts;
  engine::Handle<engine::GameObject> skinsPanel;
  engine::Handle<engine::GameObject> weaponsPanel;
  std::array<engine::Handle<engine::Text>, kClasses> weaponTypeTexts;
  engine::Handle<engine::Text> selectedWeaponSkinsHeader;
  engine::Handle<engine::Button> selectKnifeButton;
  engine::Handle<engine::Button> selectedKnifeButton;
  std::array<engine::Handle<engine::Button>, kClasses> selectType;
  engine::Handle<engine::Button> changeSkin;
  engine::Handle<engine::Button> selectSkin;
  engine::Handle<engine::Button> selectWeapons;

  // Builds the widgets under `screen` (equipmentPanel is `screen` itself).
  static EquipmentUI Build(engine::Device& device, engine::GameObject& screen, engine::WidgetRegistry& widgets);
};

}  // namespace tavro::game
