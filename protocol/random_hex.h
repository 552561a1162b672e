#pragma once

#include <cstddef>
#include <string>

namespace tavro::protocol {

// `bytes` bytes from the system's secure random source, as lowercase hex
// (twice as many characters): ids that must not collide or be guessed, keys.
std::string RandomHex(std::size_t bytes);

}  // namespace tavro::protocol
