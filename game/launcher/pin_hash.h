#pragma once

#include <string>
#include <string_view>

namespace tavro::game {

// A PIN as it may be stored: libsodium's salted password hash (Argon2id, its
// own salt and limits inside the text), never the PIN itself.
std::string HashPin(std::string_view pin);
// Whether `pin` is the one `stored` was made from; false for a text that is
// not such a hash.
bool PinMatches(const std::string& stored, std::string_view pin);

}  // namespace tavro::game
