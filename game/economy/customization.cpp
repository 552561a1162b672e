/*
 * Shows one character's 3D model beside a list of characters or clothes and stores what the user
 * picks. Opening loads the stored character, and SelectCharacter then builds its model and dresses
 * it from the stored clothes. A category button redraws the list through DrawItems, which ends by
 * selecting an entry. SelectItem stores the entry when it is owned and hands it to
 * SetCustomization, which changes the model. The entries, id and currentSelectedItem belong to one
 * drawing of the list, so ClearList resets them together.
 */
#include "game/economy/customization.h"

#include <string>

#include "game/account/save_manager.h"
#include "game/economy/clothes_type_name.h"
#include "game/economy/customization_list_element.h"
#include "game/economy/launcher_panels.h"
#include "game/economy/menu_camera.h"
#include "game/economy/menu_sound.h"
#include "game/economy/preview_renderer.h"
#include "game/economy/quality_order.h"
#include "game/items/items_database.h"
#include "game/lobby/launcher_palette.h"
#include "platform/engine/animation/animator.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/templates.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game {
namespace {

using CustomizationClothesType = CharacterCustomization::ClothesType;

constexpr std::string_view kCustomizationCharacterKey = "character";
constexpr float kDisabledCategoryAlpha = 0.5f;
// The clothes types a character wears (dances are not worn).
constexpr CustomizationClothesType kWornClothesTypes[] = {
    CustomizationClothesType::hat, CustomizationClothesType::skin, CustomizationClothesType::body,
    CustomizationClothesType::pants, CustomizationClothesType::shoes};

// Each character keeps its own choice for each type, joined without a separator: serverId "c1" and
// a type named "hat" give "c1hat". Reading and saving both go through here, so a change to the
// format orphans the choices already stored.
std::string ClothesKey(const CharacterCustomization& character, CustomizationClothesType type) {
  return character.serverId + std::string(ClothesTypeName(type));
}

// A template the device has, or a stand-in: a mesh whose materials are named
// after the parts so that clothes find theirs, and a hat anchor.
engine::GameObject& SpawnCharacterPreview(engine::Device& device, const CharacterCustomization& character,
                                          engine::GameObject* parent) {
  const PreviewModel model = SpawnPreviewModel(device, character.model, character.model, parent);
  if (model.standIn == nullptr) return model.object;
  PreviewRenderer& mesh = *model.standIn;
  mesh.skinned = true;
  for (auto type : {CustomizationClothesType::skin, CustomizationClothesType::body, CustomizationClothesType::pants,
                    CustomizationClothesType::shoes, CustomizationClothesType::dance}) {
    // The name ends in the type name, which SetCustomization and WornTexture hand to FindMaterial
    // to find the part. Hat has no entry because a hat is a separate object with its own material.
    mesh.materials.push_back(PreviewMaterial{character.model + "_" + std::string(ClothesTypeName(type)), {}});
  }
  // SetCustomization looks this child up by name, and without it no hat is spawned on the model.
  device.CreateObject(std::string(Customization::kHeadAnchor), &model.object);
  return model.object;
}

engine::GameObject& SpawnHatPreview(engine::Device& device, const ClothesItem& hat, engine::GameObject& anchor) {
  const PreviewModel model = SpawnPreviewModel(device, hat.model, hat.model, &anchor);
  if (model.standIn != nullptr) model.standIn->materials.push_back(PreviewMaterial{hat.model, {}});
  return model.object;
}

}  // namespace

Customization& Customization::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& root = device.CreateObject("Customization", parent);
  auto& screen = root.AddComponent<Customization>();
  auto& widgets = engine::WidgetRegistry::On(root);
  engine::GameObject& panel = widgets.AddObject("customizationPanel");
  screen.screen_ = panel;
  screen.ui = CustomizationUI::Build(device, panel, widgets);
  screen.inventoryBackgroundCanvas = widgets.AddObject("inventoryBackgroundCanvas", &panel);
  screen.itemsDatabase = &device.Get<ItemsDatabase>();
  // Character models are spawned under this object, so SetActivePlayer shows or hides the preview
  // by switching it alone. It starts hidden, like the panel.
  screen.playerPosition = device.CreateObject("playerPosition", &root);
  screen.playerPosition->SetActive(false);

  Customization* self = &screen;
  for (std::size_t i = 0; i < CustomizationUI::kCategoryButtons; ++i) {
    // The button's index is cast straight to the type, so the buttons must keep the order of the
    // enum: 0 is hat and the last is dance. The character category has no button here.
    const auto type = static_cast<ClothesType>(i);
    screen.buttons_.push_back(screen.ui.categoryButtons[i]->onClick.Subscribe([self, type] {
      PlayMenuButton(self->device());
      self->SelectCategory(type);
    }));
  }
  panel.SetActive(false);

  LauncherPanels::RegisterScreen(device, LauncherPanel::Customization, screen, &Customization::OpenCustomization,
                                 &Customization::CloseCustomization);
  return screen;
}

Customization* Customization::Instance(engine::Device& device) {
  return device.world().FindObjectOfType<Customization>(true);
}

// The order matters: the screen is shown, ownership is refreshed, the character is dressed, and
// the list is drawn last because it selects an entry of what was loaded.
void Customization::OpenCustomization() {
  engine::SetActive(screen_, true);
  SetActivePlayer(true);
  // Redrawn whenever the inventory changes while the screen is open; the
  // owned items have followed the load by then (the device's follower
  // subscribed first, when the device was set up).
  inventoryLoaded_ = device().messages().Subscribe("OnCompleteLoadInventory", [this] {
    LoadCharacter();
    DrawItems(currentType);
  });
  // Ownership decides which stored clothes may be worn and which entries are locked, so it is
  // refreshed before both are worked out.
  itemsDatabase->LoadMyItems();
  LoadCharacter();
  currentType = ClothesType::character;
  HighlightCategory(currentType);
  DrawItems(currentType);
}

void Customization::CloseCustomization() {
  // Ends the redraw on inventory changes, which would otherwise keep rebuilding the list and the
  // preview behind a closed screen.
  inventoryLoaded_.Reset();
  if (MenuCamera* camera = MenuCamera::Instance(device())) camera->Move(MenuCamera::kLeavePose);
  SetActivePlayer(false);
  engine::SetActive(screen_, false);
}

void Customization::SelectCategory(ClothesType type) {
  // Set before the list is drawn, because DrawItems ends in SelectItem, which picks the storage
  // key from currentType. With the old value a pair of shoes could be saved under the hat key.
  currentType = type;
  HighlightCategory(type);
  DrawItems(type);
}

// Walks the texts and icons, which include the character category, so the highlight also works for
// the one type that has no button. The index of an element equals the value of its type.
void Customization::HighlightCategory(ClothesType type) {
  for (std::size_t i = 0; i < ui.categoryTextElements.size(); ++i) {
    const glm::vec4& colour = static_cast<std::size_t>(type) == i ? LauncherPalette::selectedCategoryColor
                                                                  : LauncherPalette::deselectedCategoryColor;
    if (ui.categoryTextElements[i]) ui.categoryTextElements[i]->SetColor(colour);
    if (ui.categoryIcons[i]) ui.categoryIcons[i]->SetColor(colour);
  }
  if (ui.selectedCategory) ui.selectedCategory->SetText(std::string(ClothesTypeName(type)));
}

void Customization::ClearList() {
  // A handle can be empty if its row has already been destroyed, so each is tested first.
  for (const auto& element : itemsList) {
    if (element) device().Destroy(element->gameObject());
  }
  itemsList.clear();
  // Ids restart at 0 so that an entry's id equals its index in itemsList, which is what a tap
  // passes to SelectItem.
  id = 0;
  // Without this, selecting index 0 in the new list would count as already selected when the old
  // list had 0 selected, and be skipped.
  currentSelectedItem = -1;
}

// Lists owned items before locked ones, each group ordered by quality. With two owned and three
// locked, the owned get ids 0 and 1 and the locked 2 to 4. A type the character lacks leaves the
// list empty and nothing selected.
void Customization::DrawItems(ClothesType type) {
  ClearList();
  if (!ui.customizationRoot) return;
  if (type == ClothesType::character) {
    DrawCharacters();
    return;
  }
  // The pose number is the type's value. The camera moves before the checks below, so it follows
  // the category even when there is nothing to list.
  if (MenuCamera* camera = MenuCamera::Instance(device())) camera->Move(static_cast<int>(type));
  if (character == nullptr || !character->HaveType(type)) return;
  std::vector<const ClothesSkin*> owned;
  std::vector<const ClothesSkin*> locked;
  const std::vector<const ClothesSkin*> items = character->GetClothes(type).value_or(std::vector<const ClothesSkin*>{});
  for (const ClothesSkin* item : items) {
    (itemsDatabase->HaveThisItem(*item) ? owned : locked).push_back(item);
  }
  owned = OrderByQuality(std::move(owned));
  locked = OrderByQuality(std::move(locked));
  for (const ClothesSkin* item : owned) {
    itemsList.emplace_back(CustomizationListElement::Create(device(), *ui.customizationRoot, id++, *item, true));
  }
  for (const ClothesSkin* item : locked) {
    itemsList.emplace_back(CustomizationListElement::Create(device(), *ui.customizationRoot, id++, *item, false));
  }
  const std::string stored = SaveManager::GetString(ClothesKey(*character, type), "", true);
  // Searching owned alone is enough to get a list index, because those entries were added first: a
  // stored id matching owned[1] selects entry 1. A stored item that is now locked is not found and
  // falls through to entry 0.
  for (std::size_t i = 0; i < owned.size(); ++i) {
    if (!stored.empty() && owned[i]->serverId == stored) {
      SelectItem(static_cast<int>(i));
      return;
    }
  }
  // With nothing owned this previews the first locked item without storing it; with something
  // owned, the first owned item becomes the stored choice. SelectItem ignores the call when the
  // list is empty.
  SelectItem(0);
}

// Characters are not split into owned and locked, so one ordering serves both the entries and the
// search for the stored id. A stored character that is no longer owned is therefore still
// selected.
void Customization::DrawCharacters() {
  const auto ordered = OrderByQuality(itemsDatabase->Characters());
  for (const CharacterCustomization* each : ordered) {
    itemsList.emplace_back(CustomizationListElement::Create(device(), *ui.customizationRoot, id++, *each,
                                                            itemsDatabase->HaveThisItem(*each)));
  }
  const std::string stored = SaveManager::GetString(kCustomizationCharacterKey, "", true);
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    if (!stored.empty() && ordered[i]->serverId == stored) {
      SelectItem(static_cast<int>(i));
      return;
    }
  }
  SelectItem(0);
}

void Customization::LoadCharacter() {
  if (itemsDatabase->Characters().empty()) return;
  SelectCharacter(itemsDatabase->GetCharacter(SaveManager::GetString(kCustomizationCharacterKey, "", true)));
  // SelectCharacter returns early for the character already shown, yet its clothes may have
  // changed with the inventory, so they are applied here as well.
  LoadCharacterCustomization();
}

void Customization::SelectCharacter(const CharacterCustomization& chosen) {
  // Compared by address, so the model is not rebuilt for the same catalogue object. BuildModel and
  // the two calls after it read the member, which is why it is set first.
  if (&chosen == character) return;
  character = &chosen;
  BuildModel();
  LoadCharacterCustomization();
  SetActiveCategorys();
}

void Customization::BuildModel() {
  if (characterModel) device().Destroy(*characterModel);
  // The hat hung on the old model and goes with it, so its handle is dropped before the new model
  // is dressed.
  characterItem = {};
  engine::GameObject& model = SpawnCharacterPreview(device(), *character, playerPosition.Get());
  characterModel = model;
  if (animatorController) {
    auto* animator = model.GetComponent<engine::Animator>();
    if (animator == nullptr) animator = &model.AddComponent<engine::Animator>();
    animator->SetController(animatorController);
  }
}

void Customization::LoadCharacterCustomization() {
  for (ClothesType type : kWornClothesTypes) LoadCharacterCustomizationType(type);
}

// Puts on the stored item of a type, or the type's first item if none is stored. Nothing is saved
// here, so a stored id that is passed over for lack of ownership is worn again once the item is
// owned.
void Customization::LoadCharacterCustomizationType(ClothesType type) {
  if (character == nullptr || !character->HaveType(type)) return;
  const std::vector<const ClothesSkin*> items = character->GetClothes(type).value_or(std::vector<const ClothesSkin*>{});
  if (items.empty()) return;
  const std::string stored = SaveManager::GetString(ClothesKey(*character, type), "", true);
  const Item* item = stored.empty() ? nullptr : itemsDatabase->GetItem(stored);
  // A stored item sold or crafted away is not worn: the type's first item is.
  if (item == nullptr || !itemsDatabase->HaveThisItem(stored)) item = items.front();
  SetCustomization(type, *item);
}

// The one place where a choice is stored. It moves the highlight, shows the name, saves the item
// if owned and then applies it; DrawItems and taps on entries both end up here.
void Customization::SelectItem(int itemId) {
  if (itemId < 0 || static_cast<std::size_t>(itemId) >= itemsList.size() || itemId == currentSelectedItem) return;
  if (!itemsList[itemId]) return;
  if (currentSelectedItem >= 0 && static_cast<std::size_t>(currentSelectedItem) < itemsList.size() &&
      itemsList[currentSelectedItem] && itemsList[currentSelectedItem]->background) {
    itemsList[currentSelectedItem]->background->SetColor(LauncherPalette::deselectedMenuColor);
  }
  currentSelectedItem = itemId;
  CustomizationListElement& element = *itemsList[itemId];
  if (element.background) element.background->SetColor(LauncherPalette::highlightedColor);
  const Item& item = *element.item;
  if (ui.selectedItemName) ui.selectedItemName->SetText(item.Name());
  // DrawItems may select a locked entry, which is previewed below but must not be saved as the
  // user's choice.
  if (itemsDatabase->HaveThisItem(item)) {
    if (currentType == ClothesType::character) {
      SaveManager::SaveString(kCustomizationCharacterKey, item.serverId, true);
    } else if (character != nullptr) {
      SaveManager::SaveString(ClothesKey(*character, currentType), item.serverId, true);
    }
  }
  SetCustomization(currentType, item);
}

// Dispatches on the item's own kind, which also makes the casts valid. A skin changes a texture on
// the existing meshes, a hat replaces an object, and a character rebuilds the model and comes back
// here for each of its clothes.
void Customization::SetCustomization(ClothesType type, const Item& item) {
  switch (item.Type()) {
    case Item::ItemType::ClothesSkin: {
      if (!characterModel) return;
      const auto& skin = static_cast<const ClothesSkin&>(item);
      const std::string_view part = ClothesTypeName(type);
      for (PreviewRenderer* mesh : characterModel->GetComponentsInChildren<PreviewRenderer>(true)) {
        // A worn hat is a child of the same model, and this test limits the change to the meshes
        // of the body.
        if (!mesh->skinned) continue;
        if (PreviewMaterial* material = mesh->FindMaterial(part)) material->mainTexture = skin.texture;
      }
      return;
    }
    case Item::ItemType::ClothesItem: {
      // The old hat goes before the new one is checked, so a hat item with an empty model name
      // means a bare head.
      if (characterItem) device().Destroy(*characterItem);
      characterItem = {};
      const auto& hat = static_cast<const ClothesItem&>(item);
      engine::GameObject* anchor = characterModel ? characterModel->FindChild(kHeadAnchor) : nullptr;
      if (anchor == nullptr || hat.model.empty()) return;
      engine::GameObject& worn = SpawnHatPreview(device(), hat, *anchor);
      characterItem = worn;
      auto* mesh = worn.GetComponentInChildren<PreviewRenderer>(true);
      if (mesh != nullptr && !mesh->materials.empty()) mesh->materials.front().mainTexture = hat.texture;
      return;
    }
    case Item::ItemType::Character: SelectCharacter(static_cast<const CharacterCustomization&>(item)); return;
    case Item::ItemType::WeaponSkin:
    case Item::ItemType::Case: return;
  }
}

// Dims and disables the buttons of worn types the character has no clothes for. The dance button
// is not among them and keeps its state.
void Customization::SetActiveCategorys() {
  if (character == nullptr) return;
  for (ClothesType type : kWornClothesTypes) {
    const auto& button = ui.categoryButtons[static_cast<std::size_t>(type)];
    if (!button) continue;
    const bool has = character->HaveType(type);
    button->SetInteractable(has);
    if (auto* group = button->gameObject().GetComponent<engine::CanvasGroup>()) {
      group->SetAlpha(has ? 1.0f : kDisabledCategoryAlpha);
    }
  }
}

void Customization::SetActivePlayer(bool active) { engine::SetActive(playerPosition, active); }

std::string Customization::WornTexture(ClothesType type) const {
  if (type == ClothesType::hat) {
    // A destroyed hat may still be reachable through its handle while its removal is pending, so
    // it counts as not worn.
    if (!characterItem || characterItem->destroyPending()) return {};
    auto* mesh = characterItem->GetComponentInChildren<PreviewRenderer>(true);
    return mesh != nullptr && !mesh->materials.empty() ? mesh->materials.front().mainTexture : std::string();
  }
  if (!characterModel) return {};
  for (PreviewRenderer* mesh : characterModel->GetComponentsInChildren<PreviewRenderer>(true)) {
    if (!mesh->skinned) continue;
    if (PreviewMaterial* material = mesh->FindMaterial(ClothesTypeName(type))) return material->mainTexture;
  }
  return {};
}

}  // namespace tavro::game
