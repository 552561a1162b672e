#pragma once

#include <cstddef>
#include <string_view>

namespace tavro::game {

// The number of characters (code points) of UTF-8 text: what a player counts
// when a name must be 4 to 15 characters long.
inline std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

}  // namespace tavro::game
