#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavro::protocol {

// The connect handshake, sent as plain UDP datagrams on the same socket as
// the ENet traffic that follows it:
//
//   client -> service  CookieRequest       padded to kCookieRequestBytes
//   service -> client  CookieReply         slot + MAC, kCookieReplyBytes
//   client -> service  CookiePresentation  the same slot + MAC, no answer
//   client -> service  ENet CONNECT
//
// The MAC is a keyed hash of the client's address, port and time slot, so the
// service keeps no state for a request, and its reply is never larger than the
// request. Only a source that received the reply can present the cookie.
// Every datagram starts with kHandshakeMagic; its first two bytes, read as an
// ENet header, would be a compressed connect attempt, which no Tavro client
// sends, so handshake datagrams never collide with ENet traffic.
inline constexpr std::array<std::uint8_t, 6> kHandshakeMagic = {0xFF, 0xFF, 'T', 'V', 'H', 'S'};
inline constexpr std::size_t kCookieMacBytes = 16;
inline constexpr std::size_t kCookieReplyBytes = kHandshakeMagic.size() + 1 + 4 + kCookieMacBytes;
inline constexpr std::size_t kCookieRequestBytes = 64;

enum class HandshakeKind : std::uint8_t { CookieRequest = 1, CookieReply = 2, CookiePresentation = 3 };

struct ConnectCookie {
  std::uint32_t slot = 0;
  std::array<std::uint8_t, kCookieMacBytes> mac{};

  bool operator==(const ConnectCookie&) const = default;
};

// The kind of a handshake datagram, or nothing for any other datagram.
std::optional<HandshakeKind> HandshakeKindOf(std::span<const std::uint8_t> datagram);

std::vector<std::uint8_t> EncodeCookieRequest();
// `kind` is CookieReply or CookiePresentation.
std::vector<std::uint8_t> EncodeCookie(HandshakeKind kind, const ConnectCookie& cookie);
// The cookie of a CookieReply or CookiePresentation of exactly the right size and kind.
std::optional<ConnectCookie> DecodeCookie(HandshakeKind kind, std::span<const std::uint8_t> datagram);

}  // namespace tavro::protocol
