#pragma once

#include <array>
#include <string>

#include "game/hud/hud_base.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The murder mode's HUD: the local fake identity, the evidence counter, the
// role panel and the pick-up, disguise and show/hide-weapon buttons.
class MurderHUD : public HUDBase {
 public:
  // Registers the HUD template under `name` (the murder record's "hud"):
  // every widget registered by its field name, the murder widgets hidden.
  static void RegisterTemplate(engine::Device& device, const std::string& name);

  [[nodiscard]] engine::Text* PlayerTeamMurder() const { return playerTeamMurder_.Get(); }
  [[nodiscard]] engine::Text* EvidenceCountText() const { return evidenceCountText_.Get(); }
  [[nodiscard]] engine::Text* FakeName() const { return fakeName_.Get(); }
  [[nodiscard]] engine::Button* PickUpButton() const { return pickUpButton_.Get(); }
  [[nodiscard]] engine::Button* PickUpWeaponButton() const { return pickUpWeaponButton_.Get(); }
  [[nodiscard]] engine::Button* DressingUpButton() const { return dressingUpButton_.Get(); }
  [[nodiscard]] engine::Button* ShowHideWeaponButton() const { return showHideWeaponButton_.Get(); }
  [[nodiscard]] engine::GameObject* MurderRoles() const { return murderRoles_.Get(); }
  [[nodiscard]] engine::GameObject* EvidenceCountPanel() const { return evidenceCountPanel_.Get(); }
  // [0] weapon shown, [1] weapon hidden.
  [[nodiscard]] engine::Image* MurderWeaponVisibility(std::size_t index) const;
  [[nodiscard]] engine::Image* DetectiveWeaponVisibility(std::size_t index) const;
  [[nodiscard]] engine::Image* ShowHideWeaponImage() const { return showHideWeaponImage_.Get(); }
  [[nodiscard]] engine::Image* FakeNameBackground() const { return fakeNameBackground_.Get(); }
  // [0] bystander, [1] detective, [2] murderer.
  [[nodiscard]] engine::GameObject* MurderRolePanel(std::size_t index) const;

 private:
  engine::Handle<engine::Text> playerTeamMurder_;
  engine::Handle<engine::Text> evidenceCountText_;
  engine::Handle<engine::Text> fakeName_;
  engine::Handle<engine::Button> pickUpButton_;
  engine::Handle<engine::Button> pickUpWeaponButton_;
  engine::Handle<engine::Button> dressingUpButton_;
  engine::Handle<engine::Button> showHideWeaponButton_;
  engine::Handle<engine::GameObject> murderRoles_;
  engine::Handle<engine::GameObject> evidenceCountPanel_;
  std::array<engine::Handle<engine::Image>, 2> murderWeaponVisibility_;
  std::array<engine::Handle<engine::Image>, 2> detectiveWeaponVisibility_;
  engine::Handle<engine::Image> showHideWeaponImage_;
  engine::Handle<engine::Image> fakeNameBackground_;
  std::array<engine::Handle<engine::GameObject>, 3> murderRolePanels_;
};

}  // namespace tavro::game
