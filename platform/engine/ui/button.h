#pragma once

#include "platform/engine/event.h"
#include "platform/engine/ui/selectable.h"

namespace tavro::engine {

class Button : public Selectable {
 public:
  // What a tap does: raises onClick when the button can be operated (see
  // Selectable::CanBeOperated). Returns whether it did.
  bool Press();

  Event<> onClick;
};

}  // namespace tavro::engine
