/*
 * Makes a UDP source prove that it receives at its address before it is admitted. OnHandshake
 * answers a request with a cookie from Issue and checks a presented one by recomputing its MAC; on
 * a match, Remember stores the expiry that Proven reads. There is no locking, so OnHandshake must
 * not overlap Proven or itself on one gate.
 */
#include "services/roomd/connect_gate.h"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tavro::roomd {

ConnectGate::ConnectGate(double cookieSeconds, std::size_t maxProven)
    : cookieSeconds_(cookieSeconds), maxProven_(maxProven) {
  // Written as a negation so that NaN is rejected too.
  if (!(cookieSeconds > 0)) throw std::invalid_argument("the connect cookie lifetime must be positive");
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  randombytes_buf(key_.data(), key_.size());
}

std::uint32_t ConnectGate::Slot(double now) const {
  return static_cast<std::uint32_t>(std::floor(std::max(now, 0.0) / cookieSeconds_));
}

std::array<std::uint8_t, protocol::kCookieMacBytes> ConnectGate::Mac(const SourceAddress& source,
                                                                     std::uint32_t slot) const {
  // A fixed layout of 4 host, 2 port and 4 slot bytes, low byte first, keeps struct padding out of
  // the MAC.
  std::array<std::uint8_t, 10> input{};
  for (int i = 0; i < 4; ++i) input[i] = static_cast<std::uint8_t>(source.host >> (8 * i));
  input[4] = static_cast<std::uint8_t>(source.port);
  input[5] = static_cast<std::uint8_t>(source.port >> 8);
  for (int i = 0; i < 4; ++i) input[6 + i] = static_cast<std::uint8_t>(slot >> (8 * i));
  std::array<std::uint8_t, protocol::kCookieMacBytes> mac{};
  crypto_generichash(mac.data(), mac.size(), input.data(), input.size(), key_.data(), key_.size());
  return mac;
}

protocol::ConnectCookie ConnectGate::Issue(const SourceAddress& source, double now) const {
  const auto slot = Slot(now);
  return {slot, Mac(source, slot)};
}

std::optional<std::vector<std::uint8_t>> ConnectGate::OnHandshake(const SourceAddress& source,
                                                                  std::span<const std::uint8_t> datagram, double now) {
  const auto kind = protocol::HandshakeKindOf(datagram);
  if (kind == protocol::HandshakeKind::CookieRequest) {
    if (datagram.size() < protocol::kCookieReplyBytes) return std::nullopt;
    return protocol::EncodeCookie(protocol::HandshakeKind::CookieReply, Issue(source, now));
  }
  if (kind != protocol::HandshakeKind::CookiePresentation) return std::nullopt;
  const auto cookie = protocol::DecodeCookie(*kind, datagram);
  if (!cookie) return std::nullopt;
  const auto slot = Slot(now);
  // With 10-second slots, a cookie issued at 25 has slot 2 and passes until 40, when slot 4
  // begins.
  if (cookie->slot != slot && cookie->slot + 1 != slot) return std::nullopt;
  const auto expected = Mac(source, cookie->slot);
  // Compares in constant time, so timing does not show how many bytes matched.
  if (crypto_verify_16(expected.data(), cookie->mac.data()) != 0) return std::nullopt;
  Remember(source, now);
  return std::nullopt;
}

void ConnectGate::Remember(const SourceAddress& source, double now) {
  if (provenUntil_.size() >= maxProven_ && !provenUntil_.contains(source)) {
    // Expired entries are swept only when a new source meets a full table. If it stays full the
    // newcomer is not recorded, while known sources can still renew.
    std::erase_if(provenUntil_, [now](const auto& entry) { return entry.second <= now; });
    if (provenUntil_.size() >= maxProven_) return;
  }
  provenUntil_[source] = now + cookieSeconds_;
}

bool ConnectGate::Proven(const SourceAddress& source, double now) const {
  const auto it = provenUntil_.find(source);
  return it != provenUntil_.end() && it->second > now;
}

}  // namespace tavro::roomd
