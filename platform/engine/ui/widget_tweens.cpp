/*
 * Starts tweens that write a widget's alpha, colour or anchored position. Each function reads the
 * current value as the start, hands the device's tweens a callback that writes through a handle,
 * and lets OwnedBy fill in the owner.
 */
#include "platform/engine/ui/widget_tweens.h"

#include <utility>

#include <glm/common.hpp>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/graphic.h"
#include "platform/engine/ui/rect_transform.h"

namespace tavro::engine {

namespace {

TweenOptions OwnedBy(const Component& widget, TweenOptions options) {
  // A target chosen by the caller is kept; only an unset one becomes the widget's object.
  if (options.target == nullptr) options.target = &widget.gameObject();
  return options;
}

// Graphic and CanvasGroup both carry an alpha of their own.
template <class Widget>
TweenId FadeWidgetAlpha(Widget& widget, float to, float duration, TweenOptions options) {
  // Captured in place of a reference because a tween given another target may outlive the widget;
  // its later steps then do nothing.
  Handle<Widget> target(widget);
  return widget.device().tweens().Float(
      widget.alpha(), to, duration,
      [target](float alpha) {
        if (target) target->SetAlpha(alpha);
      },
      OwnedBy(widget, std::move(options)));
}

}  // namespace

TweenId FadeAlpha(Graphic& graphic, float to, float duration, TweenOptions options) {
  return FadeWidgetAlpha(graphic, to, duration, std::move(options));
}

TweenId FadeAlpha(CanvasGroup& group, float to, float duration, TweenOptions options) {
  return FadeWidgetAlpha(group, to, duration, std::move(options));
}

TweenId TweenColor(Graphic& graphic, const glm::vec4& to, float duration, TweenOptions options) {
  Handle<Graphic> target(graphic);
  return graphic.device().tweens().Colour(
      graphic.color(), to, duration,
      [target](const glm::vec4& color) {
        if (target) target->SetColor(color);
      },
      OwnedBy(graphic, std::move(options)));
}

TweenId TweenAnchoredPosition(RectTransform& rect, const glm::vec2& to, float duration, TweenOptions options) {
  Handle<RectTransform> target(rect);
  // Captured once, so each step blends from the same start rather than from the last written
  // position.
  const glm::vec2 from = rect.anchoredPosition();
  // Eased progress from 0 to 1; both axes move along the same curve.
  return rect.device().tweens().Float(
      0.0f, 1.0f, duration,
      [target, from, to](float progress) {
        // From (0, 0) to (100, 40), progress 0.25 gives (25, 10). Progress at or above 1 writes
        // the end position itself, so the widget is not carried beyond it.
        if (target) target->SetAnchoredPosition(progress >= 1.0f ? to : glm::mix(from, to, progress));
      },
      OwnedBy(rect, std::move(options)));
}

}  // namespace tavro::engine
