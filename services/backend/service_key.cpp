/*
 * Turns text into a service key and checks presented keys against it. ReadServiceKeyFile loads the
 * whole file and hands it to ServiceKeyFromText, which trims and validates; ServiceKeyMatches
 * strips the "Service " prefix from a header value and compares digests of the two keys. The
 * presented key is not trimmed, so a stray space after it makes the match fail.
 */
#include "services/backend/service_key.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sodium.h>

namespace tavro::backendsvc {

namespace {

constexpr std::size_t kMinKeyLength = 32;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Keys are compared as digests, so that neither their contents nor their
// lengths show in the time a comparison takes.
std::array<unsigned char, crypto_generichash_BYTES> Digest(std::string_view text) {
  std::array<unsigned char, crypto_generichash_BYTES> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                     nullptr, 0);
  return digest;
}

}  // namespace

std::string ServiceKeyFromText(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // The length is checked after trimming, so 31 characters and a newline are refused while 32 and
  // a newline pass.
  if (text.size() < kMinKeyLength) {
    throw std::invalid_argument("a service key must be at least " + std::to_string(kMinKeyLength) + " characters");
  }
  // Inner spaces pass; control characters and bytes outside ASCII do not, whether char is signed
  // or unsigned.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c < 127; })) {
    throw std::invalid_argument("a service key must be printable characters");
  }
  return std::string(text);
}

std::string ReadServiceKeyFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read service key file " + file.string());
  std::stringstream text;
  text << in.rdbuf();
  try {
    return ServiceKeyFromText(text.str());
  } catch (const std::invalid_argument& error) {
    // An unreadable file and a bad key both reach the caller as std::runtime_error naming the
    // path.
    throw std::runtime_error("service key file " + file.string() + ": " + error.what());
  }
}

bool ServiceKeyMatches(const std::optional<std::string>& expected, const std::optional<std::string>& authorization) {
  constexpr std::string_view kPrefix = "Service ";
  if (!expected || !authorization || !authorization->starts_with(kPrefix)) return false;
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  const auto given = Digest(std::string_view(*authorization).substr(kPrefix.size()));
  const auto wanted = Digest(*expected);
  return sodium_memcmp(given.data(), wanted.data(), given.size()) == 0;
}

}  // namespace tavro::backendsvc
