/*
 * Builds the theme chooser and applies the chosen theme. Create fills the skin table and the
 * dropdown in the same order, so a dropdown value is also a skin id. A choice from the user and
 * the initial one from Start both go through SetSkin, which records the id, repaints the
 * registered widgets and lets the parental lock paint last. The colour getters read the current
 * skin on demand, so screens using them must ask again after a change.
 */
#include "game/launcher/launcher_skins.h"

#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "game/account/save_manager.h"
#include "game/launcher/parent_control.h"
#include "game/lobby/launcher_palette.h"
#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/graphic.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game {

namespace {

// Empty handles are skipped, so one missing widget does not stop the rest from being painted.
void PaintSkinGraphics(const std::vector<engine::Handle<engine::Graphic>>& graphics, const glm::vec4& color) {
  for (const auto& graphic : graphics) {
    if (graphic) graphic->SetColor(color);
  }
}

}  // namespace

std::vector<LauncherSkins::Skin> LauncherSkins::DefaultSkins() {
  using P = LauncherPalette;
  // Position is identity: the index is the dropdown value, the saved number and what kStartSkin
  // refers to, so 1 means SkinOrange. Reordering the entries changes what all of these select.
  return {
      Skin{.name = "SkinDark",
           .fillColor = {0.08f, 0.09f, 0.11f, 1.0f},
           .selectedCategoryColor = {0.95f, 0.95f, 0.95f, 1.0f},
           .deselectedCategoryColor = {0.45f, 0.47f, 0.5f, 1.0f},
           .selectedMenuColor = {0.3f, 0.55f, 0.95f, 1.0f},
           .deselectedMenuColor = {0.13f, 0.14f, 0.17f, 0.9f},
           .disabledColor = {0.35f, 0.36f, 0.4f, 1.0f},
           .darkTextColor = {0.85f, 0.86f, 0.9f, 1.0f},
           .highlightedColor = {0.45f, 0.65f, 1.0f, 1.0f},
           .popupBackgroundColor = {0.1f, 0.11f, 0.14f, 0.96f},
           .popupElementsColor = {0.9f, 0.9f, 0.92f, 1.0f}},
      Skin{.name = "SkinOrange",
           .fillColor = {0.12f, 0.13f, 0.16f, 1.0f},
           .selectedCategoryColor = P::selectedCategoryColor,
           .deselectedCategoryColor = P::deselectedCategoryColor,
           .selectedMenuColor = P::selectedMenuColor,
           .deselectedMenuColor = P::deselectedMenuColor,
           .disabledColor = {0.55f, 0.57f, 0.62f, 1.0f},
           .darkTextColor = {0.93f, 0.93f, 0.95f, 1.0f},
           .highlightedColor = P::highlightedColor,
           .popupBackgroundColor = {0.14f, 0.15f, 0.19f, 0.96f},
           .popupElementsColor = {1.0f, 0.75f, 0.2f, 1.0f}},
      Skin{.name = "SkinLight",
           .fillColor = {0.93f, 0.94f, 0.96f, 1.0f},
           .selectedCategoryColor = {0.1f, 0.45f, 0.85f, 1.0f},
           .deselectedCategoryColor = {0.6f, 0.62f, 0.66f, 1.0f},
           .selectedMenuColor = {0.1f, 0.45f, 0.85f, 1.0f},
           .deselectedMenuColor = {0.85f, 0.86f, 0.89f, 0.9f},
           .disabledColor = {0.7f, 0.71f, 0.74f, 1.0f},
           .darkTextColor = {0.12f, 0.13f, 0.16f, 1.0f},
           .highlightedColor = {0.25f, 0.6f, 1.0f, 1.0f},
           .popupBackgroundColor = {1.0f, 1.0f, 1.0f, 0.97f},
           .popupElementsColor = {0.12f, 0.13f, 0.16f, 1.0f}},
  };
}

LauncherSkins& LauncherSkins::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& root = device.CreateObject("LauncherSkins", parent);
  LauncherSkins& themes = root.AddComponent<LauncherSkins>();
  themes.skins = DefaultSkins();
  auto& widgets = engine::WidgetRegistry::On(root);
  themes.fillImage = widgets.Add<engine::Image>("launcherFill");
  auto& dropdown = widgets.Add<engine::Dropdown>("launcherSkinDropdown");
  std::vector<std::string> names;
  // Names are added in skin order with none left out, which keeps dropdown values equal to skin
  // ids.
  for (const Skin& skin : themes.skins) names.push_back(TranslateKey(device, skin.name));
  dropdown.AddOptions(names);
  themes.skinDropdown = dropdown;
  themes.dropdownChanged_ = dropdown.onValueChanged.Subscribe([&themes](int id) { themes.SetSkin(id); });
  return themes;
}

LauncherSkins* LauncherSkins::instance(engine::Device& device) {
  return device.world().FindObjectOfType<LauncherSkins>(true);
}

// Going through SetSkin means the start theme is also stored and painted, not just selected.
void LauncherSkins::Start() { SetSkin(kStartSkin); }

const LauncherSkins::Skin& LauncherSkins::CurrentSkin() const {
  // With the three default skins, ids 0 to 2 pass while -1 and 3 throw. An empty list makes every
  // id invalid, including the initial 0.
  if (currentSkinId < 0 || static_cast<std::size_t>(currentSkinId) >= skins.size()) {
    throw std::out_of_range(fmt::format("no launcher theme {} (there are {})", currentSkinId, skins.size()));
  }
  return skins[static_cast<std::size_t>(currentSkinId)];
}

void LauncherSkins::SetSkin(int id) {
  // Checked before anything changes, so a rejected id leaves the current theme, the dropdown and
  // the stored value as they were.
  if (id < 0 || static_cast<std::size_t>(id) >= skins.size()) {
    throw std::out_of_range(fmt::format("no launcher theme {} (there are {})", id, skins.size()));
  }
  currentSkinId = id;
  // Setting the value silently matters because the dropdown's change event is wired to SetSkin and
  // would call it again from within itself.
  if (skinDropdown) skinDropdown->SetValueWithoutNotify(id);
  SaveManager::SaveInt("LauncherSkin", id, true);
  const Skin& skin = CurrentSkin();
  if (fillImage) fillImage->SetColor(skin.fillColor);
  PaintSkinGraphics(leftBarGraphics, skin.darkTextColor);
  PaintSkinGraphics(disabledLeftBarGraphics, skin.disabledColor);
  PaintSkinGraphics(popupBackgrounds, skin.popupBackgroundColor);
  PaintSkinGraphics(popupElements, skin.popupElementsColor);
  // The lock's greyed labels are painted over the theme's.
  if (ParentControl* lock = ParentControl::instance(device())) lock->ApplyParentControl();
}

}  // namespace tavro::game
