#pragma once

#include <string>
#include <string_view>

namespace tavro::roomd {

// Whether `text` holds a control character: C0 (below 0x20), DEL, or C1
// (U+0080..U+009F in UTF-8).
bool HasControlCharacters(std::string_view text);

// `text` from a client as it may appear in one log line: control characters
// come out as escapes (\n, \r, \t, \xNN), and so do the backslash and the
// double quote, so a client cannot forge a line or close a quoted field.
std::string ForLog(std::string_view text);

}  // namespace tavro::roomd
