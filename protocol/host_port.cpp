/*
 * Splits an address at its last colon and accepts only a complete decimal port from 1 to 65535.
 */
#include "protocol/host_port.h"

#include <charconv>
#include <stdexcept>

namespace tavro::protocol {

std::pair<std::string, std::uint16_t> ParseHostPort(const std::string& text) {
  // Searching from the end lets the host contain colons: "[::1]:80" gives "[::1]" and 80.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) throw std::invalid_argument("expected host:port, got \"" + text + "\"");
  unsigned port = 0;
  const char* begin = text.data() + colon + 1;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(begin, end, port);
  // Parsing stops at the first non-digit, so "80x" is refused by ptr != end.
  if (error != std::errc() || ptr != end || port == 0 || port > 65535) {
    throw std::invalid_argument("not a port number in \"" + text + "\"");
  }
  return {text.substr(0, colon), static_cast<std::uint16_t>(port)};
}

}  // namespace tavro::protocol
