#pragma once

#include <string>

#include "match_fixture.h"
#include "platform/engine/device.h"
#include "platform/engine/world.h"

namespace tavro::game::testing {

// The launcher component of type T on the device, or a fatal failure naming the type.
template <class T>
T& LauncherPart(const MatchFixture& fixture, const std::string& name) {
  T* part = fixture.device(name).world().template FindObjectOfType<T>(true);
  if (part == nullptr) throw std::runtime_error("device " + name + " shows no launcher part of that type");
  return *part;
}

// The text of a widget by field name on the device; empty when it has none.
std::string WidgetTextOf(const MatchFixture& fixture, const std::string& name, const std::string& field,
                         std::size_t index = 0);
bool WidgetActiveOn(const MatchFixture& fixture, const std::string& name, const std::string& field,
                    std::size_t index = 0);
// Presses the button field on the device; false when it did not take the tap.
bool PressOn(MatchFixture& fixture, const std::string& name, const std::string& field, std::size_t index = 0);

// The index of the mode in the device's mode list.
int ModeIndex(const MatchFixture& fixture, const std::string& name, const std::string& gameName);

}  // namespace tavro::game::testing
