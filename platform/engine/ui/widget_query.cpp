/*
 * Reads and taps widgets through a WidgetRef without the caller knowing their kind. Each function
 * probes with As, which also accepts a matching component elsewhere on the same object, so the
 * order of the probes decides which one answers.
 */
#include "platform/engine/ui/widget_query.h"

#include <stdexcept>

#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/selectable.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"

namespace tavro::engine {

std::optional<std::string> WidgetText(const WidgetRef& widget) {
  if (const auto* text = widget.As<Text>()) return text->text();
  if (const auto* field = widget.As<InputField>()) return field->text();
  if (const auto* dropdown = widget.As<Dropdown>()) return dropdown->captionText();
  const GameObject* object = widget.gameObject();
  if (object == nullptr) return std::nullopt;
  // Reached by a button, for example, whose label sits on a child object.
  if (const auto* label = object->GetComponentInChildren<Text>(true)) return label->text();
  return std::nullopt;
}

bool WidgetActive(const WidgetRef& widget) {
  const GameObject* object = widget.gameObject();
  if (object == nullptr || !object->activeInHierarchy()) return false;
  const Component* component = widget.component();
  // A plain object has no component to be disabled, so its active state alone decides.
  return component == nullptr || component->enabled();
}

bool WidgetInteractable(const WidgetRef& widget) {
  if (const auto* selectable = widget.As<Selectable>()) return selectable->IsInteractable();
  const GameObject* object = widget.gameObject();
  return object != nullptr && GroupsAllowInteraction(*object);
}

bool PressWidget(const WidgetRef& widget) {
  const GameObject* object = widget.gameObject();
  // Checked first because the final message needs the object's name.
  if (object == nullptr) throw std::invalid_argument("cannot press a widget that no longer exists");
  // On an object carrying both, the button takes the tap, even if the toggle was the registered
  // component.
  if (auto* button = widget.As<Button>()) return button->Press();
  if (auto* toggle = widget.As<Toggle>()) return toggle->Press();
  throw std::invalid_argument("widget \"" + object->name() + "\" is neither a button nor a toggle");
}

}  // namespace tavro::engine
