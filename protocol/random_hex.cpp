/*
 * Turns random bytes from libsodium into lowercase hex, throwing when the library cannot start.
 */
#include "protocol/random_hex.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace tavro::protocol {

std::string RandomHex(std::size_t bytes) {
  if (sodium_init() < 0) throw std::runtime_error("random hex: libsodium failed to initialise");
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  std::string hex(2 * bytes + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  // sodium_bin2hex needs room for a terminating NUL, dropped here.
  hex.pop_back();
  return hex;
}

}  // namespace tavro::protocol
