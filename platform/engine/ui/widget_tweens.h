#pragma once

#include <glm/vec4.hpp>

#include "platform/engine/tween.h"

namespace tavro::engine {

class CanvasGroup;
class Graphic;

// Fades and colour changes of widgets over game time, on the device's
// tweens. Each tween belongs to the widget's object unless the options name
// another target, so it dies with the widget; it starts from the value the
// widget has when the call is made.
TweenId FadeAlpha(Graphic& graphic, float to, float duration, TweenOptions options = {});
TweenId FadeAlpha(CanvasGroup& group, float to, float duration, TweenOptions options = {});
TweenId TweenColor(Graphic& graphic, const glm::vec4& to, float duration, TweenOptions options = {});

}  // namespace tavro::engine
