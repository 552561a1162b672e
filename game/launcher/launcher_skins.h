#pragma once

#include <vector>

#include <glm/vec4.hpp>

#include "game/launcher/launcher_skin.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class Dropdown;
class GameObject;
class Graphic;
class Image;
}  // namespace tavro::engine

namespace tavro::game {

// The launcher's colour themes and the widgets they paint (the builders of
// those widgets add them to the lists). The screens that
// want a theme's colours for rows (selected, deselected, highlighted,
// disabled) read them through the getters.
class LauncherSkins : public engine::Component {
 public:
  using Skin = LauncherSkin;
  // The theme every launch starts with.
  static constexpr int kStartSkin = 1;

  std::vector<Skin> skins;
  int currentSkinId = 0;
  engine::Handle<engine::Dropdown> skinDropdown;
  engine::Handle<engine::Image> fillImage;
  std::vector<engine::Handle<engine::Graphic>> leftBarGraphics;
  std::vector<engine::Handle<engine::Graphic>> disabledLeftBarGraphics;
  std::vector<engine::Handle<engine::Graphic>> popupBackgrounds;
  std::vector<engine::Handle<engine::Graphic>> popupElements;

  // Builds the theme chooser with the authored themes under parent.
  static LauncherSkins& Create(engine::Device& device, engine::GameObject* parent);
  static LauncherSkins* instance(engine::Device& device);
  // The authored themes.
  static std::vector<Skin> DefaultSkins();

  // Makes theme `id` current, stores it and paints; std::out_of_range for an unknown id.
  void SetSkin(int id);
  [[nodiscard]] const Skin& CurrentSkin() const;

  [[nodiscard]] glm::vec4 GetSelectedCategoryColor() const { return CurrentSkin().selectedCategoryColor; }
  [[nodiscard]] glm::vec4 GetDeselectedCategoryColor() const { return CurrentSkin().deselectedCategoryColor; }
  [[nodiscard]] glm::vec4 GetSelectedMenuColor() const { return CurrentSkin().selectedMenuColor; }
  [[nodiscard]] glm::vec4 GetDeselectedMenuColor() const { return CurrentSkin().deselectedMenuColor; }
  [[nodiscard]] glm::vec4 GetDisabledColor() const { return CurrentSkin().disabledColor; }
  [[nodiscard]] glm::vec4 GetHighlightedColor() const { return CurrentSkin().highlightedColor; }
  [[nodiscard]] glm::vec4 GetDarkTextColor() const { return CurrentSkin().darkTextColor; }

 private:
  void Start() override;

  engine::Subscription dropdownChanged_;
};

}  // namespace tavro::game
