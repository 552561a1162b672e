#pragma once

#include <optional>
#include <string>

#include "platform/engine/ui/widget_registry.h"

namespace tavro::engine {

// What scripts, bots and tests read from and do to a widget found by name.

// The text a widget shows: a text's text, an input field's text, a
// drop-down's caption; for anything else (a button, a panel) the text of the
// first text on its object or below (inactive ones included). None when it
// shows no text or is gone.
[[nodiscard]] std::optional<std::string> WidgetText(const WidgetRef& widget);

// Its object is active in the hierarchy and, for a component, the component
// is enabled. False when gone.
[[nodiscard]] bool WidgetActive(const WidgetRef& widget);

// For an operable widget (button, toggle, slider, ...): its own flag and the
// canvas groups above; for anything else: the canvas groups above. False when gone.
[[nodiscard]] bool WidgetInteractable(const WidgetRef& widget);

// Taps the widget: a button (Button::Press) or a toggle (Toggle::Press).
// Returns whether the tap was taken. Throws std::invalid_argument when the
// widget is gone or is neither a button nor a toggle.
bool PressWidget(const WidgetRef& widget);

}  // namespace tavro::engine
