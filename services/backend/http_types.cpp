/*
 * Looks up request headers and query values by name, returning a copy, or nullopt when there is
 * none.
 */
#include "services/backend/http_types.h"

#include <algorithm>
#include <cctype>

namespace tavro::backendsvc {

namespace {
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, hence the cast from a
           // possibly signed char.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

std::optional<std::string> HttpRequest::Header(std::string_view name) const {
  // Names differing only in case are separate map keys; the first in map order wins.
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return std::nullopt;
}

std::optional<std::string> HttpRequest::QueryValue(std::string_view name) const {
  auto it = query.find(std::string(name));
  if (it == query.end()) return std::nullopt;
  return it->second;
}

}  // namespace tavro::backendsvc
