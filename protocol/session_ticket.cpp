/*
 * Issues and checks signed session tickets and converts their keys to and from text. Signing dumps
 * the payload and a nonce to JSON, encodes that, signs the encoded text and appends the signature.
 * Verifying goes the other way and decodes the payload only once the signature has matched. Both
 * directions share one base64 variant, which must stay the same or existing tickets and key texts
 * stop decoding.
 */
#include "protocol/session_ticket.h"

#include <sodium.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

namespace tavro::protocol {
namespace {

// The static runs sodium_init once, even when threads race here. If it throws, the static stays
// uninitialised and the next call tries again.
void EnsureSodium() {
  static const bool ready = [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
    return true;
  }();
  (void)ready;
}

constexpr int kBase64Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

std::string ToBase64Url(const std::uint8_t* data, std::size_t size) {
  std::string out(sodium_base64_encoded_len(size, kBase64Variant), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, kBase64Variant);
  out.resize(out.size() - 1);  // drop the terminating NUL
  return out;
}

// Returns none unless the whole text is valid base64url.
std::optional<std::vector<std::uint8_t>> FromBase64Url(std::string_view text) {
  // Rounded up with some slack: 43 characters hold 32 bytes and get a buffer of 43 * 3 / 4 + 3 =
  // 35.
  std::vector<std::uint8_t> out(text.size() * 3 / 4 + 3);
  std::size_t size = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success, so the end must be compared too.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &size, &end, kBase64Variant) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

// The size is part of the check: a valid text that decodes to 31 bytes is refused when N is 32.
// `what` only names the key in the error.
template <std::size_t N>
std::array<std::uint8_t, N> DecodeKey(std::string_view text, const char* what) {
  const auto bytes = FromBase64Url(text);
  if (!bytes || bytes->size() != N) {
    throw std::invalid_argument(std::string("not a base64url ") + what + " of " + std::to_string(N) + " bytes");
  }
  std::array<std::uint8_t, N> key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

}  // namespace

TicketKeyPair GenerateTicketKeyPair() {
  EnsureSodium();
  TicketKeyPair pair;
  crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.data());
  return pair;
}

TicketKeyPair TicketKeyPairFromSeed(const TicketSeed& seed) {
  EnsureSodium();
  TicketKeyPair pair;
  crypto_sign_seed_keypair(pair.publicKey.data(), pair.secretKey.data(), seed.data());
  return pair;
}

std::string SignTicket(const SessionTicket& payload, const TicketSecretKey& secretKey) {
  EnsureSodium();
  // A random nonce keeps two tickets of one player issued in the same second
  // apart, so revoking one never revokes the other.
  std::array<std::uint8_t, 16> nonce{};
  randombytes_buf(nonce.data(), nonce.size());
  const nlohmann::json json = {{"playerId", payload.playerId},
                               {"displayName", payload.displayName},
                               {"expires", payload.expires},
                               {"nonce", ToBase64Url(nonce.data(), nonce.size())}};
  // dump() throws when a string in the payload is not valid UTF-8.
  const std::string body = json.dump();
  std::string text = ToBase64Url(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                       secretKey.data());
  text += '.';
  text += ToBase64Url(signature.data(), signature.size());
  return text;
}

std::optional<SessionTicket> VerifyTicket(std::string_view text, const TicketPublicKey& publicKey, std::int64_t now) {
  EnsureSodium();
  // The base64url alphabet has no dot, so the first one ends the payload, and a second one makes
  // the signature fail to decode.
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view encodedBody = text.substr(0, dot);
  const auto signature = FromBase64Url(text.substr(dot + 1));
  // The verify call reads crypto_sign_BYTES bytes without being told a length, so a shorter
  // signature must be stopped here.
  if (!signature || signature->size() != crypto_sign_BYTES) return std::nullopt;
  if (crypto_sign_verify_detached(signature->data(), reinterpret_cast<const std::uint8_t*>(encodedBody.data()),
                                  encodedBody.size(), publicKey.data()) != 0) {
    return std::nullopt;
  }
  const auto body = FromBase64Url(encodedBody);
  if (!body) return std::nullopt;
  // With exceptions off, malformed JSON gives a discarded value, which is not an object and fails
  // the next test.
  const auto json = nlohmann::json::parse(body->begin(), body->end(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto playerId = json.find("playerId");
  const auto displayName = json.find("displayName");
  const auto expires = json.find("expires");
  if (playerId == json.end() || !playerId->is_string() || displayName == json.end() || !displayName->is_string() ||
      expires == json.end() || !expires->is_number_integer()) {
    return std::nullopt;
  }
  SessionTicket ticket{playerId->get<std::string>(), displayName->get<std::string>(), expires->get<std::int64_t>()};
  if (now >= ticket.expires) return std::nullopt;
  return ticket;
}

std::string EncodeTicketKey(const TicketPublicKey& key) { return ToBase64Url(key.data(), key.size()); }
std::string EncodeTicketKey(const TicketSecretKey& key) { return ToBase64Url(key.data(), key.size()); }

TicketPublicKey DecodeTicketPublicKey(std::string_view text) {
  return DecodeKey<kTicketPublicKeySize>(text, "public key");
}

TicketSecretKey DecodeTicketSecretKey(std::string_view text) {
  return DecodeKey<kTicketSecretKeySize>(text, "secret key");
}

}  // namespace tavro::protocol
