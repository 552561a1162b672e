/*
 * Decodes the text one code point at a time and appends the capital of each, passing undecodable
 * bytes through so that no input is refused.
 */
#include "game/hud/upper_case.h"

#include <utf8proc.h>

namespace tavro::game {

std::string UpperCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto remaining = static_cast<utf8proc_ssize_t>(text.size());
  while (remaining > 0) {
    utf8proc_int32_t codepoint = 0;
    utf8proc_ssize_t length = utf8proc_iterate(bytes, remaining, &codepoint);
    if (length <= 0) {
      // Not UTF-8 here: keep the byte as it is.
      out.push_back(static_cast<char>(*bytes));
      // Moving on by a single byte lets decoding resume at the next valid character and keeps the
      // loop finite.
      length = 1;
    } else {
      // Four bytes are enough for any UTF-8 character.
      utf8proc_uint8_t encoded[4];
      const utf8proc_ssize_t written = utf8proc_encode_char(utf8proc_toupper(codepoint), encoded);
      out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
    }
    bytes += length;
    remaining -= length;
  }
  return out;
}

}  // namespace tavro::game
