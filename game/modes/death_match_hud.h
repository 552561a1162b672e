#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

#include "game/hud/hud_base.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Text;
class Toggle;
}  // namespace tavro::engine

namespace tavro::game {

class CustomPointsPanel;
class ItemsDatabase;
class WeaponSelectionCategory;
class WeaponsCategoryElement;
struct DeathMatchAssets;

// The deathmatch HUD: the points list, the weapon-selection window with its
// tabs and current choice, the bonus-weapon panel, the kill counter and the
// team panels of team deathmatch. Every widget is registered under its
// field name; the category tabs as the array "weaponSelection" and the list
// entries as "weaponsCategoryList", so scripts and bots can pick weapons.
class DeathMatchHUD : public HUDBase {
 public:
  static constexpr std::string_view kEntryTemplate = "DeathMatchHUD.weaponSelectionObject";
  // Team ids 0 (not playing), 1 and 2 each have a panel.
  static constexpr std::size_t kTeamPanels = 3;

  // Registers the HUD template under `name` and the template of one list entry.
  static void RegisterTemplate(engine::Device& device, const std::string& name);

  // Builds the tabs of the selection window and takes the colours from a
  // mode's tunables; weapons the catalogue does not hold are left out.
  void SetupCategories(const DeathMatchAssets& assets, const ItemsDatabase* database);
  // List entry `index`, instantiated under the list root when missing.
  WeaponsCategoryElement& EntryAt(std::size_t index);
  void SetCurrentSelectedCategoty(WeaponsCategoryElement* entry);

  // Raised when the button of a tab is pressed, with the tab's index.
  engine::Event<int> OnSelectCategory;
  // Raised when a list entry's own button is pressed.
  engine::Event<WeaponsCategoryElement&> OnSelectEntry;

  [[nodiscard]] CustomPointsPanel* Points() const { return points_.Get(); }
  [[nodiscard]] const glm::vec4& GreenColor() const { return greenColor_; }
  [[nodiscard]] const glm::vec4& CategoryNormalColor() const { return categoryNormalColor_; }
  [[nodiscard]] const glm::vec4& CategorySelectedColor() const { return categorySelectedColor_; }
  [[nodiscard]] engine::Button* SelectWeaponButton() const { return selectWeaponButton_.Get(); }
  [[nodiscard]] engine::Button* AceptSelectionButton() const { return aceptSelectionButton_.Get(); }
  [[nodiscard]] engine::Button* CloseSelectionButton() const { return closeSelectionButton_.Get(); }
  [[nodiscard]] engine::Toggle* RememberWeaponsToggle() const { return rememberWeaponsToggle_.Get(); }
  [[nodiscard]] const std::vector<engine::Handle<WeaponSelectionCategory>>& WeaponSelection() const {
    return weaponSelection_;
  }
  [[nodiscard]] WeaponsCategoryElement* PrimaryWeapon() const { return primaryWeapon_.Get(); }
  [[nodiscard]] WeaponsCategoryElement* SecondaryWeapon() const { return secondaryWeapon_.Get(); }
  [[nodiscard]] WeaponsCategoryElement* MeleeWeapon() const { return meleeWeapon_.Get(); }
  [[nodiscard]] engine::GameObject* SelectWeaponPanel() const { return selectWeaponPanel_.Get(); }
  [[nodiscard]] engine::GameObject* WeaponSelectionRoot() const { return weaponSelectionRoot_.Get(); }
  [[nodiscard]] std::string_view WeaponSelectionObject() const { return kEntryTemplate; }
  [[nodiscard]] engine::Text* ShopTimer() const { return shopTimer_.Get(); }
  [[nodiscard]] engine::GameObject* BonusWeaponPanel() const { return bonusWeaponPanel_.Get(); }
  [[nodiscard]] engine::Button* SelectBonusWeaponButton() const { return selectBonusWeaponButton_.Get(); }
  [[nodiscard]] engine::Text* BonusWeaponName() const { return bonusWeaponName_.Get(); }
  [[nodiscard]] engine::Text* BonusWeaponButtonText() const { return bonusWeaponButtonText_.Get(); }
  [[nodiscard]] engine::Text* BonusCount() const { return bonusCount_.Get(); }
  [[nodiscard]] engine::Text* BonusTimer() const { return bonusTimer_.Get(); }
  [[nodiscard]] engine::Text* DeathMatchKillsCounter() const { return deathMatchKillsCounter_.Get(); }
  [[nodiscard]] engine::GameObject* DeathMatchKillCroshair() const { return deathMatchKillCroshair_.Get(); }
  [[nodiscard]] const std::vector<engine::Handle<engine::GameObject>>& TdmRolePanels() const { return tdmRolePanels_; }
  [[nodiscard]] const std::vector<engine::Handle<WeaponsCategoryElement>>& WeaponsCategoryList() const {
    return weaponsCategoryList_;
  }
  [[nodiscard]] WeaponsCategoryElement* CurrentSelectedCategoty() const { return currentSelectedCategoty_.Get(); }

 private:
  void Build();

  engine::Handle<CustomPointsPanel> points_;
  glm::vec4 greenColor_{0.0f, 1.0f, 0.0f, 1.0f};
  glm::vec4 categoryNormalColor_{1.0f};
  glm::vec4 categorySelectedColor_{1.0f};
  engine::Handle<engine::Button> selectWeaponButton_;
  engine::Handle<engine::Button> aceptSelectionButton_;
  engine::Handle<engine::Button> closeSelectionButton_;
  engine::Handle<engine::Toggle> rememberWeaponsToggle_;
  std::vector<engine::Handle<WeaponSelectionCategory>> weaponSelection_;
  engine::Handle<WeaponsCategoryElement> primaryWeapon_;
  engine::Handle<WeaponsCategoryElement> secondaryWeapon_;
  engine::Handle<WeaponsCategoryElement> meleeWeapon_;
  engine::Handle<engine::GameObject> selectWeaponPanel_;
  engine::Handle<engine::GameObject> weaponSelectionRoot_;
  engine::Handle<engine::Text> shopTimer_;
  engine::Handle<engine::GameObject> bonusWeaponPanel_;
  engine::Handle<engine::Button> selectBonusWeaponButton_;
  engine::Handle<engine::Text> bonusWeaponName_;
  engine::Handle<engine::Text> bonusWeaponButtonText_;
  engine::Handle<engine::Text> bonusCount_;
  engine::Handle<engine::Text> bonusTimer_;
  engine::Handle<engine::Text> deathMatchKillsCounter_;
  engine::Handle<engine::GameObject> deathMatchKillCroshair_;
  std::vector<engine::Handle<engine::GameObject>> tdmRolePanels_;
  std::vector<engine::Handle<WeaponsCategoryElement>> weaponsCategoryList_;
  engine::Handle<WeaponsCategoryElement> currentSelectedCategoty_;
  std::vector<engine::Subscription> clicks_;
};

}  // namespace tavro::game
