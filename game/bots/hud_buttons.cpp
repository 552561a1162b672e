/*
 * Turns a field name and index into a widget and acts on it. All the public calls go through
 * Find(), which keeps one entry per name and index and holds back repeated searches.
 */
#include "game/bots/hud_buttons.h"

#include <stdexcept>

#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/widget_query.h"

namespace tavro::game {
namespace {

constexpr double kRetrySeconds = 5.0;

}  // namespace

engine::WidgetRef HudButtons::Find(std::string_view field, std::size_t index, double now) {
  Entry& entry = found_[{std::string(field), index}];
  // A remembered widget is returned at once; after a miss at 20 the scene is not searched again
  // for that key before 25.
  if (entry.widget || now < entry.retryAt) return entry.widget;
  entry.widget = engine::FindWidget(*world_, field, index);
  if (!entry.widget) entry.retryAt = now + kRetrySeconds;
  return entry.widget;
}

bool HudButtons::Shown(std::string_view field, std::size_t index, double now) {
  return engine::WidgetActive(Find(field, index, now));
}

bool HudButtons::Press(std::string_view field, std::size_t index, double now) {
  const engine::WidgetRef widget = Find(field, index, now);
  // A widget can be shown yet refuse taps, so both states are checked.
  if (!engine::WidgetActive(widget) || !engine::WidgetInteractable(widget)) return false;
  try {
    return engine::PressWidget(widget);
  } catch (const std::invalid_argument&) {
    // A field that names a panel, not a button: nothing to tap.
    return false;
  }
}

std::optional<std::string> HudButtons::Text(std::string_view field, std::size_t index, double now) {
  return engine::WidgetText(Find(field, index, now));
}

bool HudButtons::Type(std::string_view field, std::string_view text, std::size_t index, double now) {
  auto* input = Find(field, index, now).As<engine::InputField>();
  // The order matters: the text is submitted only if the field accepted the edit.
  return input != nullptr && input->Edit(text) && input->Submit();
}

}  // namespace tavro::game
