/*
 * Builds and parses the datagrams of the connect handshake: the magic, one kind byte, then either
 * zero padding or a cookie. DecodeCookie relies on HandshakeKindOf for the magic and kind, then
 * reads back the layout EncodeCookie writes.
 */
#include "protocol/connect_cookie.h"

#include <algorithm>

namespace tavro::protocol {

std::optional<HandshakeKind> HandshakeKindOf(std::span<const std::uint8_t> datagram) {
  // A datagram holding just the magic is refused too, so the kind byte read below exists.
  if (datagram.size() <= kHandshakeMagic.size()) return std::nullopt;
  if (!std::equal(kHandshakeMagic.begin(), kHandshakeMagic.end(), datagram.begin())) return std::nullopt;
  const auto kind = datagram[kHandshakeMagic.size()];
  if (kind < 1 || kind > 3) return std::nullopt;
  return static_cast<HandshakeKind>(kind);
}

std::vector<std::uint8_t> EncodeCookieRequest() {
  std::vector<std::uint8_t> out(kHandshakeMagic.begin(), kHandshakeMagic.end());
  out.push_back(static_cast<std::uint8_t>(HandshakeKind::CookieRequest));
  out.resize(kCookieRequestBytes, 0);
  return out;
}

std::vector<std::uint8_t> EncodeCookie(HandshakeKind kind, const ConnectCookie& cookie) {
  std::vector<std::uint8_t> out(kHandshakeMagic.begin(), kHandshakeMagic.end());
  out.push_back(static_cast<std::uint8_t>(kind));
  // Most significant byte first: slot 0x01020304 goes out as 01 02 03 04.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(cookie.slot >> shift));
  out.insert(out.end(), cookie.mac.begin(), cookie.mac.end());
  return out;
}

std::optional<ConnectCookie> DecodeCookie(HandshakeKind kind, std::span<const std::uint8_t> datagram) {
  // The exact size, 6 + 1 + 4 + 16 = 27 bytes, keeps the reads and the copy into mac in bounds.
  if (datagram.size() != kCookieReplyBytes || HandshakeKindOf(datagram) != kind) return std::nullopt;
  ConnectCookie cookie;
  auto at = datagram.begin() + static_cast<std::ptrdiff_t>(kHandshakeMagic.size() + 1);
  for (int i = 0; i < 4; ++i) cookie.slot = (cookie.slot << 8) | *at++;
  std::copy(at, datagram.end(), cookie.mac.begin());
  return cookie;
}

}  // namespace tavro::protocol
