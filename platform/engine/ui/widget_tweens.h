#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "platform/engine/tween.h"

namespace tavro::engine {

class CanvasGroup;
class Graphic;
class RectTransform;

// Fades, colour changes and moves of widgets over game time, on the device's
// tweens. Each tween belongs to the widget's object unless the options name
// another target, so it dies with the widget; it starts from the value the
// widget has when the call is made.
TweenId FadeAlpha(Graphic& graphic, float to, float duration, TweenOptions options = {});
TweenId FadeAlpha(CanvasGroup& group, float to, float duration, TweenOptions options = {});
TweenId TweenColor(Graphic& graphic, const glm::vec4& to, float duration, TweenOptions options = {});
// Moves the widget's anchored position.
TweenId TweenAnchoredPosition(RectTransform& rect, const glm::vec2& to, float duration, TweenOptions options = {});

}  // namespace tavro::engine
