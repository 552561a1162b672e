#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tavro::protocol {

// Splits "host:port" into its parts; throws std::invalid_argument when it is not that.
std::pair<std::string, std::uint16_t> ParseHostPort(const std::string& text);

}  // namespace tavro::protocol
