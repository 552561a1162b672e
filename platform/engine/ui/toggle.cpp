/*
 * Switches toggles and keeps their groups exclusive. Changes of state go through Toggle::Apply,
 * which tells the group when a toggle turns on; the group then turns the others off through
 * SetIsOn. That cannot loop, because turning off never calls back into the group.
 */
#include "platform/engine/ui/toggle.h"

#include <algorithm>

namespace tavro::engine {

void Toggle::SetIsOn(bool on) { Apply(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Apply(on, false); }

void Toggle::Apply(bool on, bool notify) {
  if (isOn_ == on) return;
  isOn_ = on;
  if (on) {
    if (ToggleGroup* g = group()) g->NotifyToggleOn(*this);
  }
  // Raised last, after the other members have gone off and raised their own events.
  if (notify) onValueChanged.Raise(on);
}

void Toggle::SetGroup(ToggleGroup* group) {
  if (group_ == group) return;
  if (ToggleGroup* old = group_.Get()) old->Remove(*this);
  group_ = group;
  if (group != nullptr) {
    group->Add(*this);
    // A toggle that joins while on wins over the member that was on before.
    if (isOn_) group->NotifyToggleOn(*this);
  }
}

bool Toggle::Press() {
  if (!CanBeOperated()) return false;
  const ToggleGroup* g = group();
  // The tap counts as taken although nothing changes.
  if (isOn_ && g != nullptr && !g->allowSwitchOff()) return true;
  SetIsOn(!isOn_);
  return true;
}

void Toggle::OnDestroy() {
  if (ToggleGroup* g = group()) g->Remove(*this);
}

void ToggleGroup::Add(Toggle& toggle) { toggles_.emplace_back(&toggle); }

void ToggleGroup::Remove(const Toggle& toggle) {
  // Handles whose toggle is gone are swept out along with the leaving one.
  std::erase_if(toggles_, [&toggle](const Handle<Toggle>& h) { return !h || h.Get() == &toggle; });
}

void ToggleGroup::NotifyToggleOn(const Toggle& on) {
  // Copy: a handler of a switched-off toggle may change the group.
  const std::vector<Handle<Toggle>> members = toggles_;
  for (const Handle<Toggle>& member : members) {
    if (member && member.Get() != &on) member->SetIsOn(false);
  }
}

std::vector<Toggle*> ToggleGroup::Toggles() const {
  std::vector<Toggle*> out;
  for (const Handle<Toggle>& member : toggles_) {
    if (member) out.push_back(member.Get());
  }
  return out;
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out = Toggles();
  std::erase_if(out, [](const Toggle* t) { return !t->isOn(); });
  return out;
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

void ToggleGroup::SetAllTogglesOff() {
  // Does not consult allowSwitchOff_, which only limits taps.
  for (Toggle* toggle : Toggles()) toggle->SetIsOn(false);
}

}  // namespace tavro::engine
