/*
 * Creates the widgets of the equipment screen and returns their handles by value. Single widgets
 * are made through the registry, which takes their name at the same time, while array widgets are
 * made on the device first and registered together once the array is full. Panels come before the
 * widgets placed in them, because later lines dereference the panel handles. Click handlers are
 * not attached here.
 */
#include "game/economy/equipment_ui.h"

#include <string>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

EquipmentUI EquipmentUI::Build(engine::Device& device, engine::GameObject& screen, engine::WidgetRegistry& widgets) {
  EquipmentUI ui;
  ui.equipmentPanel = screen;
  widgets.Register("equipmentPanel", screen);
  ui.weaponsPanel = widgets.AddObject("weaponsPanel", &screen);
  ui.skinsPanel = widgets.AddObject("skinsPanel", &screen);
  ui.equipmentRoot = widgets.AddObject("equipmentRoot", &screen);
  // The element layout the list copies; the list builds its rows in code.
  ui.equipmentElement = widgets.AddObject("equipmentElement", &screen);
  ui.equipmentElement->SetActive(false);
  ui.weaponName = widgets.Add<engine::Text>("weaponName", &screen);
  ui.weaponClass = widgets.Add<engine::Text>("weaponClass", &screen);
  ui.weaponSkin = widgets.Add<engine::Text>("weaponSkin", &screen);
  ui.weaponSkinQuality = widgets.Add<engine::Image>("weaponSkinQuality", &screen);
  // The image and the text at one index belong to the same stat. All the objects share a name, so
  // the index, 0 to 3, is what tells them apart.
  for (std::size_t i = 0; i < kStats; ++i) {
    ui.equipmentStatsImages[i] = device.CreateObject("equipmentStatsImage", &screen).AddComponent<engine::Image>();
    ui.equipmentStatsTexts[i] = device.CreateObject("equipmentStatsText", &screen).AddComponent<engine::Text>();
  }
  widgets.RegisterArray("equipmentStatsImages", ui.equipmentStatsImages);
  widgets.RegisterArray("equipmentStatsTexts", ui.equipmentStatsTexts);
  // Each label is a child of its own button, so it is shown and hidden with it.
  for (std::size_t i = 0; i < kClasses; ++i) {
    ui.selectType[i] = device.CreateObject("selectType", &*ui.weaponsPanel).AddComponent<engine::Button>();
    ui.weaponTypeTexts[i] =
        device.CreateObject("weaponTypeText", &ui.selectType[i]->gameObject()).AddComponent<engine::Text>();
  }
  widgets.RegisterArray("selectType", ui.selectType);
  widgets.RegisterArray("weaponTypeTexts", ui.weaponTypeTexts);
  ui.selectedWeaponSkinsHeader = widgets.Add<engine::Text>("selectedWeaponSkinsHeader", &*ui.skinsPanel);
  ui.selectKnifeButton = widgets.Add<engine::Button>("selectKnifeButton", &screen);
  ui.selectedKnifeButton = widgets.Add<engine::Button>("selectedKnifeButton", &screen);
  // Both knife buttons start hidden, which agrees with the screen's initial knife status,
  // disabled.
  ui.selectKnifeButton->gameObject().SetActive(false);
  ui.selectedKnifeButton->gameObject().SetActive(false);
  // changeSkin belongs to the weapons panel and the next two buttons to the skins panel, so hiding
  // a panel hides its buttons too.
  ui.changeSkin = widgets.Add<engine::Button>("changeSkin", &*ui.weaponsPanel);
  ui.selectSkin = widgets.Add<engine::Button>("selectSkin", &*ui.skinsPanel);
  ui.selectWeapons = widgets.Add<engine::Button>("selectWeapons", &*ui.skinsPanel);
  return ui;
}

}  // namespace tavro::game
