/*
 * Runs the launcher's equipment screen, where the player browses weapons by class, previews them
 * and their skins on a model, and picks a skin or knife. DrawWeapons and DrawSkins each rebuild
 * the same list, and SelectItem passes the chosen row to SelectWeapon or SelectSkin depending on
 * skinSelection. Rows are addressed by their index, so ClearList resets the list, the id counter
 * and the selection together. Choosing an owned skin saves it at once, while a knife is saved only
 * through SelectKnife.
 */
#include "game/economy/equipment.h"

#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "game/account/save_manager.h"
#include "game/economy/equipment_list_element.h"
#include "game/economy/launcher_panels.h"
#include "game/economy/menu_sound.h"
#include "game/economy/preview_camera.h"
#include "game/economy/preview_renderer.h"
#include "game/economy/quality_order.h"
#include "game/items/item.h"
#include "game/items/items_database.h"
#include "game/lobby/launcher_palette.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game {
namespace {

// What the statistic bars are full at: damage, mobility, fire rate, capacity.
constexpr float kEquipmentStatMaxima[EquipmentUI::kStats] = {100.0f, 80.0f, 1000.0f, 120.0f};

// The weapon's preview model: the content's template, or a plain mesh with
// one material named after it when the device has no such template.
engine::GameObject& SpawnWeaponPreview(engine::Device& device, const WeaponData& weapon, engine::GameObject* parent) {
  const std::string& name = weapon.previewTemplate;
  // With no template name the weapon's own name is used for the preview instead.
  const PreviewModel model =
      SpawnPreviewModel(device, name, name.empty() ? std::string(NameOf(weapon.weaponName)) : name, parent);
  if (model.standIn != nullptr) model.standIn->materials.push_back(PreviewMaterial{model.object.name(), {}});
  return model.object;
}

}  // namespace

Equipment& Equipment::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& root = device.CreateObject("Equipment", parent);
  auto& screen = root.AddComponent<Equipment>();
  auto& widgets = engine::WidgetRegistry::On(root);
  engine::GameObject& panel = device.CreateObject("equipmentPanel", &root);
  screen.screen_ = panel;
  screen.ui = EquipmentUI::Build(device, panel, widgets);
  screen.itemsDatabase = &device.Get<ItemsDatabase>();
  engine::GameObject& preview = device.CreateObject("weaponsParent", &root);
  screen.weaponsParent = preview;
  // The preview parent, the camera and the panel all start inactive; OpenEquipment activates them.
  preview.SetActive(false);
  engine::GameObject& camera = device.CreateObject("weaponCamera", &root);
  screen.weaponCamera = camera.AddComponent<PreviewCamera>();
  camera.SetActive(false);

  Equipment* self = &screen;
  for (std::size_t i = 0; i < EquipmentUI::kClasses; ++i) {
    const int classId = static_cast<int>(i);
    // classId is captured by value, so each button keeps the number of its own class after the
    // loop has moved on.
    screen.buttons_.push_back(screen.ui.selectType[i]->onClick.Subscribe([self, classId] {
      PlayMenuButton(self->device());
      self->SetWeaponClass(classId);
    }));
  }
  screen.buttons_.push_back(screen.ui.selectWeapons->onClick.Subscribe([self] {
    PlayMenuButton(self->device());
    self->DrawWeapons();
  }));
  screen.buttons_.push_back(screen.ui.changeSkin->onClick.Subscribe([self] {
    PlayMenuButton(self->device());
    self->DrawSkins();
  }));
  screen.buttons_.push_back(screen.ui.selectKnifeButton->onClick.Subscribe([self] {
    PlayMenuButton(self->device());
    self->SelectKnifeButton();
  }));
  panel.SetActive(false);

  LauncherPanels::RegisterScreen(device, LauncherPanel::Equipment, screen, &Equipment::OpenEquipment,
                                 &Equipment::CloseEquipment);
  return screen;
}

Equipment* Equipment::Instance(engine::Device& device) { return device.world().FindObjectOfType<Equipment>(true); }

void Equipment::OpenEquipment() {
  // The owned items follow the inventory as it is now.
  itemsDatabase->LoadMyItems();
  engine::SetActive(screen_, true);
  engine::SetActive(weaponsParent, true);
  ResetPreviewRotation();
  if (weaponCamera) {
    weaponCamera->orthographic = true;
    weaponCamera->gameObject().SetActive(true);
  }
  SetWeaponClass(0);
}

// Only hides the objects. The list, the current weapon and its model stay until the next
// OpenEquipment, whose SetWeaponClass rebuilds the rows.
void Equipment::CloseEquipment() {
  engine::SetActive(weaponsParent, false);
  if (weaponCamera) weaponCamera->gameObject().SetActive(false);
  engine::SetActive(screen_, false);
}

// Switches the list to another weapon class. A number outside the range throws before anything has
// changed.
void Equipment::SetWeaponClass(int classId) {
  if (classId < 0 || static_cast<std::size_t>(classId) >= EquipmentUI::kClasses) {
    throw std::out_of_range(fmt::format("equipment: no weapon class {} (0 to {})", classId, EquipmentUI::kClasses - 1));
  }
  currentWeaponClass = static_cast<WeaponData::Class>(classId);
  for (std::size_t i = 0; i < ui.weaponTypeTexts.size(); ++i) {
    if (!ui.weaponTypeTexts[i]) continue;
    ui.weaponTypeTexts[i]->SetColor(static_cast<int>(i) == classId ? LauncherPalette::selectedCategoryColor
                                                                   : LauncherPalette::deselectedCategoryColor);
  }
  // DrawWeapons queries by currentWeaponClass, so that field has to be set before this call.
  DrawWeapons();
  SelectItem(0);
  // Melee moves on from the first row to the selected knife; in the other classes both knife
  // buttons are hidden.
  if (currentWeaponClass == WeaponData::Class::Melee) {
    LoadKnife();
  } else {
    ActiveSelectionButton(SelectionStatus::disabled);
  }
}

// Restarting id at 0 keeps the next rows' ids equal to their indexes, and the selection of -1
// stops SelectItem from recolouring a row of the new list as if it had been selected before.
void Equipment::ClearList() {
  for (const auto& element : equipmentList) {
    if (element) device().Destroy(element->gameObject());
  }
  equipmentList.clear();
  id = 0;
  currentSelectedItem = -1;
}

// Without a list root no row is added and id does not advance, so ids and indexes stay in step.
void Equipment::AddElement(const WeaponData& weapon, const WeaponSkin* skin, bool available) {
  if (!ui.equipmentRoot) return;
  equipmentList.emplace_back(EquipmentListElement::Create(device(), *ui.equipmentRoot, id, weapon, skin, available));
  ++id;
}

// Lists the current class with available weapons first. skinSelection is cleared before any row is
// selected, since SelectItem branches on it.
void Equipment::DrawWeapons() {
  skinSelection = false;
  ClearList();
  engine::SetActive(ui.weaponsPanel, true);
  engine::SetActive(ui.skinsPanel, false);
  std::vector<const WeaponData*> available;
  std::vector<const WeaponData*> locked;
  for (const WeaponData* weapon : itemsDatabase->GetWeaponsOfClass(currentWeaponClass)) {
    (itemsDatabase->IsWeaponAvailable(*weapon) ? available : locked).push_back(weapon);
  }
  for (const WeaponData* weapon : available) AddElement(*weapon, itemsDatabase->LoadWeaponSkin(*weapon), true);
  for (const WeaponData* weapon : locked) AddElement(*weapon, itemsDatabase->LoadWeaponSkin(*weapon), false);
  // Available weapons fill the first rows, so an index in `available` is also a row number: with 3
  // available and 2 locked, available[2] is row 2 and the locked ones are rows 3 and 4. A current
  // weapon that is locked or of another class is not found, and row 0 is taken.
  for (std::size_t i = 0; i < available.size(); ++i) {
    if (available[i] == currentWeapon) {
      SelectItem(static_cast<int>(i));
      return;
    }
  }
  SelectItem(0);
}

// Lists the skins of the current weapon, owned ones first; with no weapon chosen yet the screen
// stays as it is.
void Equipment::DrawSkins() {
  if (currentWeapon == nullptr) return;
  const WeaponData& weapon = *currentWeapon;
  skinSelection = true;
  ClearList();
  if (ui.selectedWeaponSkinsHeader)
    ui.selectedWeaponSkinsHeader->SetText(std::string(NameOf(weapon.weaponName)) + "  Skins");
  engine::SetActive(ui.skinsPanel, true);
  engine::SetActive(ui.weaponsPanel, false);
  std::vector<const WeaponSkin*> owned;
  std::vector<const WeaponSkin*> locked;
  for (const WeaponSkin* skin : weapon.skins) (itemsDatabase->HaveThisItem(*skin) ? owned : locked).push_back(skin);
  // Sorting must come before the rows are added, because the search below uses an index in `owned`
  // as the row number.
  owned = OrderByQuality(std::move(owned));
  locked = OrderByQuality(std::move(locked));
  for (const WeaponSkin* skin : owned) AddElement(weapon, skin, true);
  for (const WeaponSkin* skin : locked) AddElement(weapon, skin, false);
  // The same key, the weapon's name, is the one SelectSkin saves under.
  const std::string key(NameOf(weapon.weaponName));
  if (SaveManager::isSaved(key, true)) {
    const std::string stored = SaveManager::GetString(key, "", true);
    for (std::size_t i = 0; i < owned.size(); ++i) {
      if (owned[i]->serverId == stored) {
        SelectItem(static_cast<int>(i));
        return;
      }
    }
  }
  // Reached when no skin is stored or the stored one is not owned. If the first row's skin is
  // owned, SelectSkin saves it, so opening this list can by itself write a choice.
  SelectItem(0);
}

// Makes a row the selected one and applies it. An index outside the list is ignored, which also
// covers an empty list.
void Equipment::SelectItem(int itemId) {
  if (itemId < 0 || static_cast<std::size_t>(itemId) >= equipmentList.size() || !equipmentList[itemId]) return;
  // After ClearList the old selection is -1, so there is no earlier row to return to the plain
  // colour.
  if (currentSelectedItem >= 0 && static_cast<std::size_t>(currentSelectedItem) < equipmentList.size() &&
      equipmentList[currentSelectedItem] && equipmentList[currentSelectedItem]->background) {
    equipmentList[currentSelectedItem]->background->SetColor(LauncherPalette::deselectedMenuColor);
  }
  currentSelectedItem = itemId;
  EquipmentListElement& element = *equipmentList[itemId];
  if (element.background && element.skin != nullptr) {
    element.background->SetColor(itemsDatabase->GetQualityColor(element.skin->Quality()));
  }
  if (skinSelection) {
    if (element.skin != nullptr) SelectSkin(*element.skin);
  } else {
    SelectWeapon(*element.weapon);
  }
  // Rows of both lists carry their weapon, so the knife buttons are refreshed for weapon and skin
  // selections alike.
  if (currentWeaponClass == WeaponData::Class::Melee) CheckKnifeAvaialble(*element.weapon);
}

void Equipment::ResetPreviewRotation() {
  if (weaponsParent) weaponsParent->transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

void Equipment::SelectWeapon(const WeaponData& weapon) {
  // Selecting the same weapon again keeps the angle: the rotation belongs to weaponsParent, not to
  // the model replaced below.
  if (&weapon != currentWeapon) ResetPreviewRotation();
  currentWeapon = &weapon;
  if (currentWeaponModel) device().Destroy(*currentWeaponModel);
  currentWeaponModel = SpawnWeaponPreview(device(), weapon, weaponsParent.Get());
  // The new model must already be in currentWeaponModel, because SetWeaponSkin puts the texture on
  // it.
  SetWeaponSkin(itemsDatabase->LoadWeaponSkin(weapon));
  SetWeaponUI();
}

void Equipment::SelectSkin(const WeaponSkin& skin) {
  // The preview comes before the ownership check, so a locked skin is shown too but never saved.
  SetWeaponSkin(&skin);
  // A locked skin is only previewed.
  if (currentWeapon == nullptr || !itemsDatabase->HaveThisItem(skin)) return;
  SaveManager::SaveString(NameOf(currentWeapon->weaponName), skin.serverId, true);
}

void Equipment::SetWeaponSkin(const WeaponSkin* skin) {
  if (skin == nullptr) return;
  if (ui.weaponSkin) ui.weaponSkin->SetText(skin->Name());
  if (ui.weaponSkinQuality) {
    ui.weaponSkinQuality->SetColor(itemsDatabase->GetQualityColor(skin->Quality()));
  }
  // The name and quality colour above are updated even when there is no model to paint.
  if (!currentWeaponModel) return;
  auto* mesh = currentWeaponModel->GetComponentInChildren<PreviewRenderer>(true);
  if (mesh != nullptr && !mesh->materials.empty()) mesh->materials.front().mainTexture = skin->texture;
}

void Equipment::SetWeaponUI() {
  if (currentWeapon == nullptr) return;
  if (ui.weaponName) ui.weaponName->SetText(std::string(NameOf(currentWeapon->weaponName)));
  if (ui.weaponClass) ui.weaponClass->SetText(std::string(NameOf(currentWeapon->weaponClass)));
  // The order must match kEquipmentStatMaxima, as values are paired by index: damage 50 is
  // measured against 100, mobility 40 against 80. The text shows the raw value.
  const int values[EquipmentUI::kStats] = {currentWeapon->damage, currentWeapon->mobility, currentWeapon->fireRate,
                                           currentWeapon->capacity};
  for (std::size_t i = 0; i < EquipmentUI::kStats; ++i) {
    if (ui.equipmentStatsImages[i]) {
      ui.equipmentStatsImages[i]->SetFillAmount(
          ItemsDatabase::GetFillAmmount(static_cast<float>(values[i]), kEquipmentStatMaxima[i]));
    }
    if (ui.equipmentStatsTexts[i]) ui.equipmentStatsTexts[i]->SetText(std::to_string(values[i]));
  }
}

// Availability is tested first, so a locked knife offers neither button even if its name is the
// selected one.
void Equipment::CheckKnifeAvaialble(const WeaponData& weapon) {
  if (!itemsDatabase->IsWeaponAvailable(weapon)) {
    ActiveSelectionButton(SelectionStatus::disabled);
  } else if (weapon.weaponName == itemsDatabase->SelectedKnife()) {
    ActiveSelectionButton(SelectionStatus::selected);
  } else {
    ActiveSelectionButton(SelectionStatus::select);
  }
}

void Equipment::ActiveSelectionButton(SelectionStatus status) {
  knifeStatus_ = status;
  // At most one of the two buttons is visible; disabled matches neither test and hides both.
  if (ui.selectedKnifeButton) ui.selectedKnifeButton->gameObject().SetActive(status == SelectionStatus::selected);
  if (ui.selectKnifeButton) ui.selectKnifeButton->gameObject().SetActive(status == SelectionStatus::select);
}

// Needs the rows already drawn. If the selected knife is not among them, the present selection
// stays.
void Equipment::LoadKnife() {
  const WeaponData::Name knife = itemsDatabase->SelectedKnife();
  for (std::size_t i = 0; i < equipmentList.size(); ++i) {
    if (equipmentList[i] && equipmentList[i]->weapon->weaponName == knife) {
      SelectItem(static_cast<int>(i));
      return;
    }
  }
}

void Equipment::SelectKnifeButton() {
  if (currentWeapon != nullptr) SelectKnife(*currentWeapon);
}

void Equipment::SelectKnife(const WeaponData& weapon) {
  // Only a knife the player has may be carried into matches.
  if (weapon.weaponClass != WeaponData::Class::Melee || !itemsDatabase->IsWeaponAvailable(weapon)) return;
  // Swaps the buttons directly, so the list needs no redraw after the choice.
  ActiveSelectionButton(SelectionStatus::selected);
  ItemsDatabase::SaveSelectedKnife(weapon.weaponName);
}

}  // namespace tavro::game
