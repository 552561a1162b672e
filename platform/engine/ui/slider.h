#pragma once

#include "platform/engine/event.h"
#include "platform/engine/ui/selectable.h"

namespace tavro::engine {

// A value between minValue and maxValue, optionally whole numbers only.
class Slider : public Selectable {
 public:
  [[nodiscard]] float minValue() const { return minValue_; }
  [[nodiscard]] float maxValue() const { return maxValue_; }
  // Changing the range re-clamps the value (raising onValueChanged if that moves it).
  void SetMinValue(float min);
  void SetMaxValue(float max);
  [[nodiscard]] bool wholeNumbers() const { return wholeNumbers_; }
  void SetWholeNumbers(bool whole);

  [[nodiscard]] float value() const { return value_; }
  // Clamps to the range (and rounds for whole numbers); raises
  // onValueChanged when the stored value changes.
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  // Position within the range, 0..1 (0 for an empty range).
  [[nodiscard]] float normalizedValue() const;
  void SetNormalizedValue(float normalized);

  // What dragging the handle to `value` does: only when the slider can be
  // operated. Returns whether the drag was taken.
  bool Drag(float value);

  Event<float> onValueChanged;

 private:
  [[nodiscard]] float Constrain(float value) const;
  void Apply(float value, bool notify);

  float minValue_ = 0.0f;
  float maxValue_ = 1.0f;
  float value_ = 0.0f;
  bool wholeNumbers_ = false;
};

}  // namespace tavro::engine
