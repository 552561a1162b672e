#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavro::backendsvc {

// Display names are stored, compared and searched in Unicode NFC, so that a
// name typed precomposed and one typed with combining marks are one name.
// Returns the NFC form, or none when the text is not UTF-8 or holds a
// character that has no place in a name shown to other players: controls
// (U+0085 among them), format characters (U+200B, U+202E, U+FEFF, U+00AD...)
// and line or paragraph separators.
std::optional<std::string> NormalizeDisplayName(std::string_view name);

// The key two display names are compared by: the NFC form, ASCII letters lowered.
std::string DisplayNameKey(std::string_view normalized);

}  // namespace tavro::backendsvc
