#pragma once

#include <string>

#include "apps/tavro/sim/sim_device.h"

namespace tavro::sim {

class Harness;

// Once in its first match, a bot device greets the room: it types the line
// into the chat window's input field and sends it, as a player does.
void GreetOnce(SimDevice& device);

// Turns the device's own character toward the target (another device's
// character as this device sees it, or a point), when it has a character that
// may be controlled and the target can be found. With a zone ("head", "body",
// "leg", "hand") the view aims at that hit zone of the other character.
void LookAt(SimDevice& device, const Harness& harness, const LookTarget& target, const std::string& zone = "");

}  // namespace tavro::sim
