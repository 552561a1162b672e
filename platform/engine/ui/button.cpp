/*
 * Gates the click event on CanBeOperated, checked at each press.
 */
#include "platform/engine/ui/button.h"

namespace tavro::engine {

bool Button::Press() {
  if (!CanBeOperated()) return false;
  onClick.Raise();
  return true;
}

}  // namespace tavro::engine
