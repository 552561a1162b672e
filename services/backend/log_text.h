#pragma once

#include <string>
#include <string_view>

namespace tavro::backendsvc {

// Text from outside (names, paths, addresses, error messages that may quote
// them) as a quoted JSON string for a log line: quotes and backslashes
// escaped, \n \r \t as such, every other control character, U+0085, U+2028
// and U+2029 as \u00NN / \uNNNN, and bytes that are not UTF-8 as \u00NN of
// the byte, so nothing a client sends can end a log line or forge the next.
std::string LogText(std::string_view text);

}  // namespace tavro::backendsvc
