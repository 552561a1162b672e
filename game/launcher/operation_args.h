#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tavro::game {

// Reads the arguments of one scripted call and names the call in every
// complaint (std::invalid_argument).
class OperationArgs {
 public:
  OperationArgs(std::string_view operation, const nlohmann::json& args, std::size_t count);

  [[nodiscard]] int Int(std::size_t i) const;
  [[nodiscard]] bool Bool(std::size_t i) const;
  [[nodiscard]] std::string String(std::size_t i) const;
  [[nodiscard]] const nlohmann::json& Raw(std::size_t i) const;

 private:
  [[noreturn]] void Wrong(std::size_t i, const char* expected) const;

  std::string_view operation_;
  const nlohmann::json& args_;
};

}  // namespace tavro::game
