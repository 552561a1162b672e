#pragma once

#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/selectable.h"

namespace tavro::engine {

class ToggleGroup;

// An on/off switch, optionally one of a group of which at most one is on.
class Toggle : public Selectable {
 public:
  [[nodiscard]] bool isOn() const { return isOn_; }
  // Raises onValueChanged when the state changes; turning on switches the
  // other members of the group off.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);

  [[nodiscard]] ToggleGroup* group() const { return group_.Get(); }
  // Joins `group` (leaving any previous one); none leaves the group.
  void SetGroup(ToggleGroup* group);

  // What a tap does when the toggle can be operated: flips it, except that
  // the one toggle on in a group that does not allow all off stays on.
  // Returns whether the tap was taken.
  bool Press();

  Event<bool> onValueChanged;

 private:
  void OnDestroy() override;
  void Apply(bool on, bool notify);

  bool isOn_ = false;
  Handle<ToggleGroup> group_;
};

// Keeps at most one of its toggles on.
class ToggleGroup : public Component {
 public:
  [[nodiscard]] bool allowSwitchOff() const { return allowSwitchOff_; }
  void SetAllowSwitchOff(bool allow) { allowSwitchOff_ = allow; }

  [[nodiscard]] bool AnyTogglesOn() const;
  [[nodiscard]] std::vector<Toggle*> ActiveToggles() const;
  [[nodiscard]] std::vector<Toggle*> Toggles() const;
  // Turns every member off, each raising its onValueChanged if it was on.
  void SetAllTogglesOff();

 private:
  friend class Toggle;
  void Add(Toggle& toggle);
  void Remove(const Toggle& toggle);
  // `on` was switched on: switch the others off.
  void NotifyToggleOn(const Toggle& on);

  std::vector<Handle<Toggle>> toggles_;
  bool allowSwitchOff_ = false;
};

}  // namespace tavro::engine
