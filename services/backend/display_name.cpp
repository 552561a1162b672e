/*
 * Turns a player's chosen name into its stored form and into the key it is compared by; the key
 * function expects text that has already been normalized.
 */
#include "services/backend/display_name.h"

#include <cctype>
#include <cstdlib>
#include <memory>

#include <utf8proc.h>

namespace tavro::backendsvc {

namespace {

bool Refused(utf8proc_int32_t codePoint) {
  switch (utf8proc_category(codePoint)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return true;
    default: return false;
  }
}

}  // namespace

std::optional<std::string> NormalizeDisplayName(std::string_view name) {
  utf8proc_uint8_t* mapped = nullptr;
  const auto length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(name.data()), static_cast<utf8proc_ssize_t>(name.size()),
                   &mapped, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (length < 0) return std::nullopt;  // not UTF-8
  // utf8proc allocates the result with malloc, so free has to release it, on the refusing return
  // as well.
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);
  std::string normalized(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
  // The check walks the composed text, one code point of one to four bytes per step.
  for (utf8proc_ssize_t at = 0; at < length;) {
    utf8proc_int32_t codePoint = 0;
    at += utf8proc_iterate(mapped + at, length - at, &codePoint);
    if (Refused(codePoint)) return std::nullopt;
  }
  return normalized;
}

std::string DisplayNameKey(std::string_view normalized) {
  std::string key(normalized);
  // tolower is undefined for negative values, hence the cast to unsigned char.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace tavro::backendsvc
