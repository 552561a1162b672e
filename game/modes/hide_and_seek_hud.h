#pragma once

#include <array>
#include <cstddef>
#include <string>

#include <glm/vec4.hpp>

#include "game/hud/hud_base.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Image;
class Slider;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The hide-and-seek HUD: the stamina bar with its fill, the counts of hiders
// and seekers, the name of the player in sight and one role panel per team
// id (0 none, 1 hider, 2 seeker). Every widget is registered under its field
// name, the role panels as the array "playerRolesHideAndSeekPanels".
class HideAndSeekHUD : public HUDBase {
 public:
  static constexpr std::size_t kRolePanels = 3;

  // Registers the HUD template under `name` (the hide-and-seek record's "hud").
  static void RegisterTemplate(engine::Device& device, const std::string& name);

  [[nodiscard]] engine::GameObject* PlayerRolesHideAndSeek() const { return playerRolesHideAndSeek_.Get(); }
  [[nodiscard]] engine::GameObject* RolePanel(std::size_t teamId) const;
  [[nodiscard]] engine::Slider* RunSlider() const { return runSlider_.Get(); }
  [[nodiscard]] engine::Image* RunBar() const { return runBarHNS_.Get(); }
  [[nodiscard]] engine::Text* SeakersLeft() const { return seakersLeft_.Get(); }
  [[nodiscard]] engine::Text* HidersLeft() const { return hidersLeft_.Get(); }
  [[nodiscard]] engine::Text* PlayerInfo() const { return playerInfo_.Get(); }

  // Bar colour while sprinting is not allowed, and while it is.
  glm::vec4 unableColor{0.6f, 0.6f, 0.6f, 1.0f};
  glm::vec4 currentColor{1.0f};

 private:
  engine::Handle<engine::GameObject> playerRolesHideAndSeek_;
  std::array<engine::Handle<engine::GameObject>, kRolePanels> playerRolesHideAndSeekPanels_;
  engine::Handle<engine::Slider> runSlider_;
  engine::Handle<engine::Image> runBarHNS_;
  engine::Handle<engine::Text> seakersLeft_;
  engine::Handle<engine::Text> hidersLeft_;
  engine::Handle<engine::Text> playerInfo_;
};

}  // namespace tavro::game
