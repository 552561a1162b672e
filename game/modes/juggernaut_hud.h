#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "game/hud/hud_base.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

// The juggernaut HUD: one role panel per team, [0] for the soldiers of team 1
// and [1] for the juggernaut of team 2, each with its task; registered as the
// array "juggernautRoles".
class JuggernautHUD : public HUDBase {
 public:
  static constexpr std::size_t kRolePanels = 2;

  // Registers the HUD template under `name`.
  static void RegisterTemplate(engine::Device& device, const std::string& name);

  // The panel of team index + 1; none outside the two.
  [[nodiscard]] engine::GameObject* JuggernautRole(std::size_t index) const;

 private:
  void Build();

  std::array<engine::Handle<engine::GameObject>, kRolePanels> juggernautRoles_;
};

}  // namespace tavro::game
