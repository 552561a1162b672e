#pragma once

#include <string>

#include "apps/tavro/sim/sim_device.h"

namespace tavro::sim {

class Harness;

// The device plays by itself: it looks at the body of the nearest living
// character of another player, walks up to it and holds fire while it is
// within range, through the same held inputs a scenario sets.
// Without a character of its own, or with nobody to chase, it rests. Once in
// its first match it greets the room in the chat.
void DriveBot(SimDevice& device, const Harness& harness);

// Turns the device's own character toward the target (another device's
// character as this device sees it, or a point), when it has a character that
// may be controlled and the target can be found. With a zone ("head", "body",
// "leg", "hand") the view aims at that hit zone of the other character.
void LookAt(SimDevice& device, const Harness& harness, const LookTarget& target, const std::string& zone = "");

}  // namespace tavro::sim
