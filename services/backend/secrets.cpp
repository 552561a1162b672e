/*
 * Makes random ids, secret tokens and bounded random numbers, and hashes text with SHA-256. The
 * functions that call libsodium directly run EnsureSodium first.
 */
#include "services/backend/secrets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#include <sodium.h>

#include "protocol/random_hex.h"

namespace tavro::backendsvc {

namespace {
void EnsureSodium() {
  // The static initialiser runs once even with concurrent first calls; when it throws, the next
  // call tries again.
  static const bool ready = [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
    return true;
  }();
  (void)ready;
}
}  // namespace

std::string RandomHexId(std::size_t bytes) {
  std::string id = protocol::RandomHex(bytes);
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return id;
}

std::string RandomSecretToken() {
  EnsureSodium();
  std::array<unsigned char, 32> raw{};
  randombytes_buf(raw.data(), raw.size());
  // 32 bytes encode to 43 characters; the length macro also counts the closing NUL, which the
  // resize below cuts off.
  std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.find('\0'));
  return out;
}

std::string Sha256Hex(std::string_view data) {
  EnsureSodium();
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(data.data()), data.size());
  std::string out(digest.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), digest.data(), digest.size());
  // Drops the NUL that sodium_bin2hex writes after the 64 digits.
  out.pop_back();
  return out;
}

std::uint32_t RandomBelow(std::uint32_t upperBound) {
  EnsureSodium();
  return randombytes_uniform(upperBound);
}

}  // namespace tavro::backendsvc
