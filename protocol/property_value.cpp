/*
 * Looks up entries of a property table and renders values as text, choosing the format by the type
 * the variant holds.
 */
#include "protocol/property_value.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tavro::protocol {

const PropertyValue* FindProperty(const PropertyTable& table, std::string_view key) {
  const auto it = table.find(key);
  // The pointer refers into the table, so it must not outlive the table or that entry.
  return it == table.end() ? nullptr : &it->second;
}

std::string ToString(const PropertyValue& value) {
  struct Printer {
    std::string operator()(std::int32_t v) const { return std::to_string(v); }
    std::string operator()(float v) const { return fmt::format("{}", v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    // Quotes tell the string "12" from the number 12; quotes inside the text are not escaped.
    std::string operator()(const std::string& v) const { return fmt::format("\"{}\"", v); }
    std::string operator()(const std::vector<int>& v) const { return fmt::format("[{}]", fmt::join(v, ", ")); }
  };
  return std::visit(Printer{}, value);
}

}  // namespace tavro::protocol
