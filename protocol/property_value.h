#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavro::protocol {

// A value of a room or player property table.
using PropertyValue = std::variant<std::int32_t, float, bool, std::string, std::vector<int>>;

// Keys are ordered so that every peer iterates a table the same way.
using PropertyTable = std::map<std::string, PropertyValue, std::less<>>;

// The value for `key`, or none when the table lacks it.
const PropertyValue* FindProperty(const PropertyTable& table, std::string_view key);

// The value for `key` when present and of type T, else none.
template <typename T>
std::optional<T> GetProperty(const PropertyTable& table, std::string_view key) {
  const PropertyValue* value = FindProperty(table, key);
  if (value == nullptr) return std::nullopt;
  if (const T* typed = std::get_if<T>(value)) return *typed;
  return std::nullopt;
}

// Readable form for logs: 12, 1.5, true, "text", [1, 2].
std::string ToString(const PropertyValue& value);

}  // namespace tavro::protocol
