/*
 * Keeps the chosen index within the option list: both setters go through Apply, which constrains
 * the value and stops when nothing changes, while Choose adds the checks for a choice made by the
 * user.
 */
#include "platform/engine/ui/dropdown.h"

#include <algorithm>
#include <utility>

namespace tavro::engine {

int Dropdown::Constrain(int value) const {
  if (options_.empty()) return 0;
  // With 3 options, 5 becomes 2 and -1 becomes 0.
  return std::clamp(value, 0, static_cast<int>(options_.size()) - 1);
}

void Dropdown::Apply(int value, bool notify) {
  const int constrained = Constrain(value);
  if (constrained == value_) return;
  value_ = constrained;
  if (notify) onValueChanged.Raise(value_);
}

void Dropdown::SetValue(int value) { Apply(value, true); }
void Dropdown::SetValueWithoutNotify(int value) { Apply(value, false); }

void Dropdown::SetOptions(std::vector<DropdownOption> options) {
  options_ = std::move(options);
  value_ = Constrain(value_);
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) options_.push_back(DropdownOption{text, {}});
}

void Dropdown::AddOptions(const std::vector<DropdownOption>& options) {
  options_.insert(options_.end(), options.begin(), options.end());
}

void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
}

std::string Dropdown::captionText() const {
  if (options_.empty()) return {};
  return options_[static_cast<std::size_t>(value_)].text;
}

bool Dropdown::Choose(int index) {
  // The index is checked here because SetValue would clamp a bad one to an existing option instead
  // of refusing it.
  if (!CanBeOperated() || index < 0 || index >= static_cast<int>(options_.size())) return false;
  SetValue(index);
  return true;
}

}  // namespace tavro::engine
