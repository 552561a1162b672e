/*
 * Holds a slider's value within its range and reports changes. Setters, drags and changes to the
 * range or rounding mode all end in Apply, which constrains the number and stores it before
 * raising the event.
 */
#include "platform/engine/ui/slider.h"

#include <algorithm>
#include <cmath>

namespace tavro::engine {

float Slider::Constrain(float value) const {
  // A range given upside down still holds its value between the two ends.
  const float low = std::min(minValue_, maxValue_);
  const float high = std::max(minValue_, maxValue_);
  float constrained = std::clamp(value, low, high);
  if (wholeNumbers_) constrained = std::round(constrained);
  return constrained;
}

void Slider::Apply(float value, bool notify) {
  const float constrained = Constrain(value);
  // Constrained values are compared, so in a 0 to 1 range, setting 5 while at 1 raises nothing.
  if (constrained == value_) return;
  value_ = constrained;
  if (notify) onValueChanged.Raise(value_);
}

void Slider::SetValue(float value) { Apply(value, true); }
void Slider::SetValueWithoutNotify(float value) { Apply(value, false); }

void Slider::SetMinValue(float min) {
  minValue_ = min;
  Apply(value_, true);
}

void Slider::SetMaxValue(float max) {
  maxValue_ = max;
  Apply(value_, true);
}

void Slider::SetWholeNumbers(bool whole) {
  wholeNumbers_ = whole;
  Apply(value_, true);
}

float Slider::normalizedValue() const {
  if (minValue_ == maxValue_) return 0.0f;
  // Also works for an upside-down range: from 10 to 0, value 4 gives -6 / -10 = 0.6.
  return (value_ - minValue_) / (maxValue_ - minValue_);
}

void Slider::SetNormalizedValue(float normalized) {
  SetValue(minValue_ + std::clamp(normalized, 0.0f, 1.0f) * (maxValue_ - minValue_));
}

bool Slider::Drag(float value) {
  if (!CanBeOperated()) return false;
  SetValue(value);
  return true;
}

}  // namespace tavro::engine
