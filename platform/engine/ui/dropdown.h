#pragma once

#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/ui/selectable.h"

namespace tavro::engine {

// One entry of a drop-down: its caption and an optional picture name.
struct DropdownOption {
  std::string text;
  std::string image;
};

// A choice of one option by index.
class Dropdown : public Selectable {
 public:
  [[nodiscard]] const std::vector<DropdownOption>& options() const { return options_; }
  // Replaces the options; the value is kept when it is still an index of
  // them, otherwise it moves to the nearest one (without notification).
  void SetOptions(std::vector<DropdownOption> options);
  void AddOptions(const std::vector<std::string>& texts);
  void AddOptions(const std::vector<DropdownOption>& options);
  // No options and value 0.
  void ClearOptions();

  [[nodiscard]] int value() const { return value_; }
  // Clamped to the options (0 when there are none); raises onValueChanged
  // when the stored value changes.
  void SetValue(int value);
  void SetValueWithoutNotify(int value);
  // The caption of the chosen option, empty when there are no options.
  [[nodiscard]] std::string captionText() const;

  // What choosing option `index` from the open list does: only when the
  // drop-down can be operated and `index` names an option. Returns whether
  // the choice was taken.
  bool Choose(int index);

  Event<int> onValueChanged;

 private:
  [[nodiscard]] int Constrain(int value) const;
  void Apply(int value, bool notify);

  std::vector<DropdownOption> options_;
  int value_ = 0;
};

}  // namespace tavro::engine
