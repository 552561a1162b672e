#pragma once

#include <cstddef>
#include <vector>

#include <glm/vec4.hpp>

namespace tavro::realtime {
struct Player;
}

namespace tavro::game {

class PlayerNetworkController;

// The palette colours of the free-for-all modes: every player wears one that
// nobody else in the room wears, and its row in the points list shows it.

// Master only: writes the joining player's "ColorId", the first of a random
// order of the palette's indices that no other player of the room holds.
void AssignFreePaletteColor(const realtime::Player& player, std::size_t paletteSize);

// Copies the owner's "ColorId" (clamped into the palette) and its colour into
// the character's custom data, which the body and the list rows take it from.
void ApplyPaletteColor(PlayerNetworkController& player, const std::vector<glm::vec4>& palette);

}  // namespace tavro::game
