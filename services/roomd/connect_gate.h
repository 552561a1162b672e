#pragma once

#include "protocol/connect_cookie.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace tavro::roomd {

// A UDP source: IPv4 address and port, both as the socket layer gives them.
struct SourceAddress {
  std::uint32_t host = 0;
  std::uint16_t port = 0;

  bool operator==(const SourceAddress&) const = default;
};

// Decides which sources may open a connection. A source proves that it
// receives at its address by presenting the cookie the service sent there
// (see protocol/connect_cookie.h); the gate then admits its connection
// attempts for `cookieSeconds`.
//
// The cookie is a 16-byte keyed BLAKE2b MAC (random key per process) of the
// address, the port and a time slot of `cookieSeconds`; it is good in its own
// slot and the next one. Issuing one keeps no state, so requests cannot fill
// memory. The full MAC travels in its own datagram just before the ENet
// CONNECT rather than in CONNECT's 32-bit data field: 32 bits could be guessed
// by a flood, 128 bits cannot. Only proven sources are remembered, at most
// `maxProven` at once.
class ConnectGate {
 public:
  ConnectGate(double cookieSeconds, std::size_t maxProven);

  // Handles a handshake datagram from `source` at `now` (seconds): the reply
  // to send back, which is never larger than `datagram`, or nothing.
  std::optional<std::vector<std::uint8_t>> OnHandshake(const SourceAddress& source,
                                                       std::span<const std::uint8_t> datagram, double now);
  // True when `source` presented a valid cookie within the last `cookieSeconds`.
  bool Proven(const SourceAddress& source, double now) const;

  protocol::ConnectCookie Issue(const SourceAddress& source, double now) const;

 private:
  struct SourceHash {
    std::size_t operator()(const SourceAddress& source) const {
      return (static_cast<std::size_t>(source.host) << 16) ^ source.port;
    }
  };

  std::uint32_t Slot(double now) const;
  std::array<std::uint8_t, protocol::kCookieMacBytes> Mac(const SourceAddress& source, std::uint32_t slot) const;
  void Remember(const SourceAddress& source, double now);

  double cookieSeconds_;
  std::size_t maxProven_;
  std::array<std::uint8_t, 32> key_{};
  std::unordered_map<SourceAddress, double, SourceHash> provenUntil_;
};

}  // namespace tavro::roomd
