/*
 * Quotes text for a log line in a single pass, one byte at a time for ASCII and one UTF-8 sequence
 * at a time otherwise. No input is rejected: what cannot be decoded or could disturb the line
 * becomes an escape, and the rest is copied unchanged.
 */
#include "services/backend/log_text.h"

#include <cstdint>

namespace tavro::backendsvc {

namespace {

void AppendUnicodeEscape(std::string& out, std::uint32_t value) {
  constexpr const char* kHex = "0123456789abcdef";
  out += "\\u";
  // Writes four hex digits from the highest down, 0x2028 as 2, 0, 2, 8; the value must fit in 16
  // bits.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// The length of the UTF-8 sequence at `at` and its code point; 0 when the bytes there are not UTF-8.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, std::uint32_t& point) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // LogText handles bytes below 0x80 itself, so an ASCII lead has no case here and would give 0.
  const std::size_t length = (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  point = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3F);
  }
  const bool overlong =
      (length == 2 && point < 0x80) || (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
  if (overlong || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string LogText(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            AppendUnicodeEscape(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++at;
      continue;
    }
    std::uint32_t point = 0;
    const std::size_t length = DecodeUtf8(text, at, point);
    if (length == 0) {
      AppendUnicodeEscape(out, c);
      ++at;
    } else if ((point >= 0x80 && point <= 0x9F) || point == 0x2028 || point == 0x2029) {
      AppendUnicodeEscape(out, point);
      at += length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  out += '"';
  return out;
}

}  // namespace tavro::backendsvc
