/*
 * Lets scripts drive the launcher's equipment and customization screens by registering named
 * operations. The two Open operations go through the launcher's panels. The ones written out here
 * as lambdas for a screen read their JSON arguments first, then fetch that screen, check that the
 * request fits what it currently lists, and call the screen's own method. Selection by name is
 * turned into a list index, so it ends in the same SelectItem call as selection by index. A
 * request that does not fit the list throws std::invalid_argument before SelectItem is reached.
 */
#include "game/launcher/equipment_operations.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/economy/customization.h"
#include "game/economy/customization_list_element.h"
#include "game/economy/equipment.h"
#include "game/economy/equipment_list_element.h"
#include "game/economy/launcher_panels.h"
#include "game/items/item.h"
#include "game/items/weapon_data.h"
#include "game/launcher/economy_operations.h"
#include "game/launcher/game_operations.h"
#include "game/launcher/operation_args.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"

namespace tavro::game {
namespace {

constexpr std::string_view kNeedsEquipmentScreen = "the launcher's equipment screen";
constexpr std::string_view kNeedsCustomizationScreen = "the launcher's customization screen";

// Accepts 0 to count - 1: with three elements, 2 passes and 3 throws, and an empty list refuses
// every index. The sign is tested first so that the cast to std::size_t is made on a non-negative
// value. Both screens' lists use this check.
void CheckEquipmentIndex(std::string_view operation, int index, std::size_t count) {
  if (index < 0 || static_cast<std::size_t>(index) >= count) {
    throw std::invalid_argument(fmt::format("{}: no list element {} (the list holds {})", operation, index, count));
  }
}

// The element whose skin (in the skins list) or weapon (in the weapons list) `name` names.
int EquipmentElementNamed(const Equipment& screen, std::string_view operation, const std::string& name) {
  // The search runs from the front, so when two elements carry the same name the lower index wins.
  for (std::size_t i = 0; i < screen.equipmentList.size(); ++i) {
    const EquipmentListElement* element = screen.equipmentList[i].Get();
    // Empty elements are passed over but still counted in i, so the result remains a position in
    // equipmentList that SelectItem can take.
    if (element == nullptr) continue;
    // One list serves both modes and skinSelection tells which is showing. In skins mode an
    // element without a skin cannot match; in weapons mode the text is compared with NameOf of the
    // weapon's name, not with an item id.
    const bool match = screen.skinSelection ? element->skin != nullptr && element->skin->serverId == name
                                            : NameOf(element->weapon->weaponName) == name;
    if (match) return static_cast<int>(i);
  }
  // Throwing instead of returning a marker such as -1 means a caller can pass the result straight
  // to SelectItem.
  throw std::invalid_argument(
      fmt::format("{}: the {} list shows no \"{}\"", operation, screen.skinSelection ? "skins" : "weapons", name));
}

// A tap on customization element `index`: a locked one is refused as the screen refuses the tap.
void TapCustomizationElement(Customization& screen, std::string_view operation, int index) {
  // The range check has to come before itemsList[index] below, which is a plain subscript.
  CheckEquipmentIndex(operation, index, screen.itemsList.size());
  const CustomizationListElement* element = screen.itemsList[index].Get();
  // An empty element gets the same "is locked" error as one that is not available.
  if (element == nullptr || !element->isAvailable) {
    throw std::invalid_argument(fmt::format("{}: list element {} is locked", operation, index));
  }
  screen.SelectItem(index);
}

}  // namespace

void RegisterEquipmentOperations(OperationRegistry& registry) {
  registry.Add("Equipment.Open", "()", [](engine::Device& device, const nlohmann::json& json) {
    constexpr std::string_view kName = "Equipment.Open";
    // The temporary is dropped at once: with an expected count of 0 there is no argument to read
    // from it.
    OperationArgs(kName, json, 0);
    LauncherPanelsOf(device, kName).OpenPanel(LauncherPanel::Equipment);
  });
  AddScreenAction(registry, "Equipment.SetWeaponClass", "(int class: 0 primary, 1 secondary, 2 melee)",
                  &Equipment::SetWeaponClass, kNeedsEquipmentScreen);
  AddScreenAction(registry, "Equipment.DrawSkins", "()", &Equipment::DrawSkins, kNeedsEquipmentScreen);
  AddScreenAction(registry, "Equipment.DrawWeapons", "()", &Equipment::DrawWeapons, kNeedsEquipmentScreen);
  registry.Add("Equipment.SelectItem", "(int index)", [](engine::Device& device, const nlohmann::json& json) {
    constexpr std::string_view kName = "Equipment.SelectItem";
    const int index = OperationArgs(kName, json, 1).Int(0);
    Equipment& screen = LauncherScreenOf<Equipment>(device, kName, kNeedsEquipmentScreen);
    // The index refers to whichever list is showing, skins or weapons, so the same number can mean
    // different things after DrawSkins and after DrawWeapons.
    CheckEquipmentIndex(kName, index, screen.equipmentList.size());
    screen.SelectItem(index);
  });
  registry.Add("Equipment.SelectNamed", "(string skin item id in the skins list, or weapon name in the weapons list)",
               [](engine::Device& device, const nlohmann::json& json) {
                 constexpr std::string_view kName = "Equipment.SelectNamed";
                 const std::string name = OperationArgs(kName, json, 1).String(0);
                 Equipment& screen = LauncherScreenOf<Equipment>(device, kName, kNeedsEquipmentScreen);
                 // The lookup finishes before SelectItem is called, so an unknown name throws and
                 // leaves the selection as it was.
                 screen.SelectItem(EquipmentElementNamed(screen, kName, name));
               });
  registry.Add("Equipment.SelectKnifeButton", "()", [](engine::Device& device, const nlohmann::json& json) {
    constexpr std::string_view kName = "Equipment.SelectKnifeButton";
    OperationArgs(kName, json, 0);
    Equipment& screen = LauncherScreenOf<Equipment>(device, kName, kNeedsEquipmentScreen);
    // The operation goes ahead only in the select state, so a script cannot press a button that a
    // player would not see.
    if (screen.KnifeStatus() != Equipment::SelectionStatus::select) {
      throw std::invalid_argument(fmt::format("{}: the select-knife button is not shown", kName));
    }
    screen.SelectKnifeButton();
  });
  registry.Add("Customization.Open", "()", [](engine::Device& device, const nlohmann::json& json) {
    constexpr std::string_view kName = "Customization.Open";
    OperationArgs(kName, json, 0);
    LauncherPanelsOf(device, kName).OpenPanel(LauncherPanel::Customization);
  });
  registry.Add("Customization.SelectCategory", "(int type: 0 hat ... 5 dance, 6 character)",
               [](engine::Device& device, const nlohmann::json& json) {
                 constexpr std::string_view kName = "Customization.SelectCategory";
                 const int type = OperationArgs(kName, json, 1).Int(0);
                 // The range is checked while the value is still an int, because the cast to
                 // ClothesType below would accept a number outside the enum without complaint. The
                 // upper bound follows ClothesType::character, but the "0 to 6" in the message and
                 // the signature text are written by hand and must be changed along with the enum.
                 if (type < 0 || type > static_cast<int>(CharacterCustomization::ClothesType::character)) {
                   throw std::invalid_argument(fmt::format("{}: no clothes type {} (0 to 6)", kName, type));
                 }
                 LauncherScreenOf<Customization>(device, kName, kNeedsCustomizationScreen)
                     .SelectCategory(static_cast<CharacterCustomization::ClothesType>(type));
               });
  registry.Add("Customization.SelectItem", "(int index)", [](engine::Device& device, const nlohmann::json& json) {
    constexpr std::string_view kName = "Customization.SelectItem";
    const int index = OperationArgs(kName, json, 1).Int(0);
    TapCustomizationElement(LauncherScreenOf<Customization>(device, kName, kNeedsCustomizationScreen), kName, index);
  });
  registry.Add("Customization.SelectNamed", "(string item id)", [](engine::Device& device, const nlohmann::json& json) {
    constexpr std::string_view kName = "Customization.SelectNamed";
    const std::string itemId = OperationArgs(kName, json, 1).String(0);
    Customization& screen = LauncherScreenOf<Customization>(device, kName, kNeedsCustomizationScreen);
    for (std::size_t i = 0; i < screen.itemsList.size(); ++i) {
      const CustomizationListElement* element = screen.itemsList[i].Get();
      // The first element with this id decides the outcome. If it is locked,
      // TapCustomizationElement throws "is locked" and later elements are not tried; "shows no" is
      // reported when no element has the id.
      if (element != nullptr && element->item->serverId == itemId) {
        TapCustomizationElement(screen, kName, static_cast<int>(i));
        return;
      }
    }
    throw std::invalid_argument(fmt::format("{}: the list shows no \"{}\"", kName, itemId));
  });
}

}  // namespace tavro::game
