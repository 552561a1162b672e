#pragma once

#include "platform/engine/component.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// Base of the mode HUDs: the view a mode's CreateHUD finds on the HUD it
// instantiated under the match controller's HUD parent.
class HUDBase : public engine::Component {
 public:
  // Registers, for every mode record naming a HUD template that nothing has
  // registered yet, a template of an object with a plain HUDBase, so that
  // every mode's CreateHUD succeeds; a mode with a HUD of its own registers
  // its template under the same name.
  static void RegisterMissingTemplates(engine::Device& device);
};

}  // namespace tavro::game
