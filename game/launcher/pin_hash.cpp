/*
 * Hashes parental PINs with libsodium and checks entered ones against the stored text.
 */
#include "game/launcher/pin_hash.h"

#include <stdexcept>

#include <sodium.h>

namespace tavro::game {

namespace {

void InitSodiumForPins() {
  // sodium_init returns 1 when the library is already initialised, so repeated calls are fine and
  // only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

}  // namespace

// The salt is random, so two hashes of one PIN differ; compare with PinMatches, not by text.
std::string HashPin(std::string_view pin) {
  InitSodiumForPins();
  char hashed[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hashed, pin.data(), pin.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("hashing the parental PIN ran out of memory");
  }
  return hashed;
}

bool PinMatches(const std::string& stored, std::string_view pin) {
  InitSodiumForPins();
  if (stored.empty() || stored.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(stored.c_str(), pin.data(), pin.size()) == 0;
}

}  // namespace tavro::game
