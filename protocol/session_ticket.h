#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::protocol {

// Proof of login issued by the backend and checked offline by the room service.
// Text form: base64url(JSON payload) + "." + base64url(Ed25519 signature), both
// without padding. The signature covers the payload's base64url text exactly as
// it appears before the dot, so no re-encoding can change what was signed.
// Every signed ticket carries a random nonce, so no two tickets are the same.
struct SessionTicket {
  std::string playerId;
  std::string displayName;
  std::int64_t expires = 0;  // unix seconds; the ticket is valid while now < expires

  bool operator==(const SessionTicket&) const = default;
};

inline constexpr std::size_t kTicketPublicKeySize = 32;
inline constexpr std::size_t kTicketSecretKeySize = 64;
inline constexpr std::size_t kTicketSeedSize = 32;

using TicketPublicKey = std::array<std::uint8_t, kTicketPublicKeySize>;
using TicketSecretKey = std::array<std::uint8_t, kTicketSecretKeySize>;
using TicketSeed = std::array<std::uint8_t, kTicketSeedSize>;

struct TicketKeyPair {
  TicketPublicKey publicKey{};
  TicketSecretKey secretKey{};
};

// A fresh random key pair (the backend's signing key).
TicketKeyPair GenerateTicketKeyPair();
// The key pair that a 32-byte seed determines; for tests and the embedded mode.
TicketKeyPair TicketKeyPairFromSeed(const TicketSeed& seed);

std::string SignTicket(const SessionTicket& payload, const TicketSecretKey& secretKey);

// The payload when the text is well formed, the signature verifies against the
// key and the ticket has not expired at `now` (unix seconds); none otherwise.
std::optional<SessionTicket> VerifyTicket(std::string_view text, const TicketPublicKey& publicKey, std::int64_t now);

// Keys as base64url text (no padding), the form key files and the key endpoint carry.
// Decoding throws std::invalid_argument when the text is not a key of that size.
std::string EncodeTicketKey(const TicketPublicKey& key);
std::string EncodeTicketKey(const TicketSecretKey& key);
TicketPublicKey DecodeTicketPublicKey(std::string_view text);
TicketSecretKey DecodeTicketSecretKey(std::string_view text);

}  // namespace tavro::protocol
