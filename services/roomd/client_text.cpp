/*
 * Finds control characters in UTF-8 text and escapes them for logs, byte by byte, judging a C2
 * lead byte together with the byte after it.
 */
#include "services/roomd/client_text.h"

#include <fmt/format.h>

namespace tavro::roomd {
namespace {

constexpr unsigned char kC1Lead = 0xC2;  // UTF-8 lead byte of U+0080..U+00BF

bool IsAsciiControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
// Counts only after a C2 lead, because these bytes also continue other characters: the en dash is
// E2 80 93.
bool IsC1Trail(unsigned char c) { return c >= 0x80 && c <= 0x9F; }

}  // namespace

bool HasControlCharacters(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsAsciiControl(c)) return true;
    if (c == kC1Lead && i + 1 < text.size() && IsC1Trail(static_cast<unsigned char>(text[i + 1]))) return true;
  }
  return false;
}

std::string ForLog(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      default: break;
    }
    if (IsAsciiControl(c)) {
      out += fmt::format("\\x{:02x}", c);
    } else if (c == kC1Lead && i + 1 < text.size() && IsC1Trail(static_cast<unsigned char>(text[i + 1]))) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace tavro::roomd
