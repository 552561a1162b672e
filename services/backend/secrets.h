#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavro::backendsvc {

// Upper-case hex of `bytes` random bytes (player ids, item instance ids).
std::string RandomHexId(std::size_t bytes = 8);
// A 256-bit secret as base64url text without padding (device tokens, reset codes).
std::string RandomSecretToken();
// Lower-case hex SHA-256; secrets are stored only in this form.
std::string Sha256Hex(std::string_view data);
// Uniform in [0, upperBound).
std::uint32_t RandomBelow(std::uint32_t upperBound);

}  // namespace tavro::backendsvc
