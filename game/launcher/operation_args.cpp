/*
 * Checks the argument array of a scripted call once at construction, then hands out single
 * arguments with strict type checks and no conversion. Failures name the operation and the
 * argument's position.
 */
#include "game/launcher/operation_args.h"

#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tavro::game {

using nlohmann::json;

// Both members only refer to the caller's data, so the object must not outlive the name or the
// JSON. The count must match exactly, and later indexes must stay below it.
OperationArgs::OperationArgs(std::string_view operation, const json& args, std::size_t count)
    : operation_(operation), args_(args) {
  if (!args_.is_array()) throw std::invalid_argument(fmt::format("{}: arguments must be a JSON array", operation_));
  if (args_.size() != count) {
    throw std::invalid_argument(
        fmt::format("{}: takes {} argument{}, got {}", operation_, count, count == 1 ? "" : "s", args_.size()));
  }
}

// A number written with a fraction, such as 2.0, is refused.
int OperationArgs::Int(std::size_t i) const {
  const json& value = args_[i];
  if (!value.is_number_integer()) Wrong(i, "an integer");
  return value.get<int>();
}

bool OperationArgs::Bool(std::size_t i) const {
  const json& value = args_[i];
  if (!value.is_boolean()) Wrong(i, "true or false");
  return value.get<bool>();
}

std::string OperationArgs::String(std::size_t i) const {
  const json& value = args_[i];
  if (!value.is_string()) Wrong(i, "a text");
  return value.get<std::string>();
}

const json& OperationArgs::Raw(std::size_t i) const { return args_[i]; }

// For Int(0) on ["5"] the complaint ends in: argument 1 must be an integer, got "5".
void OperationArgs::Wrong(std::size_t i, const char* expected) const {
  throw std::invalid_argument(
      fmt::format("{}: argument {} must be {}, got {}", operation_, i + 1, expected, args_[i].dump()));
}

}  // namespace tavro::game
