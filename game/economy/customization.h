#pragma once

#include <memory>
#include <vector>

#include "game/economy/customization_ui.h"
#include "game/items/item.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
struct AnimatorController;
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

class CustomizationListElement;
class ItemsDatabase;

// The launcher's customization screen: the character with a 3D preview, the
// choice of character and, per body part, of clothes. Choices are stored per
// user under "character" and the character's id followed by the type name,
// where the match reads them.
class Customization : public engine::Component {
 public:
  using ClothesType = CharacterCustomization::ClothesType;
  // The child of a character model that hats are worn on.
  static constexpr std::string_view kHeadAnchor = "headAccesories";

  CustomizationUI ui;
  engine::Handle<engine::GameObject> inventoryBackgroundCanvas;
  engine::Handle<engine::GameObject> playerPosition;
  // Given to the preview model's animator when set.
  std::shared_ptr<const engine::AnimatorController> animatorController;
  std::vector<engine::Handle<CustomizationListElement>> itemsList;
  ItemsDatabase* itemsDatabase = nullptr;
  const CharacterCustomization* character = nullptr;
  int id = 0;
  int currentSelectedItem = -1;
  engine::Handle<engine::GameObject> characterModel;
  engine::Handle<engine::GameObject> characterItem;
  ClothesType currentType = ClothesType::character;

  // Builds the screen (hidden) and registers it with the launcher panels.
  // The screen draws the device's item catalogue: throws std::logic_error
  // when the device has no ItemsDatabase.
  static Customization& Create(engine::Device& device, engine::GameObject* parent);
  static Customization* Instance(engine::Device& device);

  void OpenCustomization();
  void CloseCustomization();
  void SelectCategory(ClothesType type);
  void DrawItems(ClothesType type);
  void LoadCharacter();
  void SelectCharacter(const CharacterCustomization& chosen);
  void LoadCharacterCustomization();
  void LoadCharacterCustomizationType(ClothesType type);
  // Nothing for an index outside the list or the one already selected.
  void SelectItem(int itemId);
  void SetCustomization(ClothesType type, const Item& item);
  void SetActiveCategorys();
  void SetActivePlayer(bool active);

  // What the preview wears: the texture of the first material named after
  // the type on the character's meshes (empty when none), and the worn hat's.
  [[nodiscard]] std::string WornTexture(ClothesType type) const;

 private:
  void ClearList();
  void DrawCharacters();
  void HighlightCategory(ClothesType type);
  void BuildModel();

  engine::Handle<engine::GameObject> screen_;
  engine::Subscription inventoryLoaded_;
  std::vector<engine::Subscription> buttons_;
};

}  // namespace tavro::game
