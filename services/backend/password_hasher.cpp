/*
 * Hashes and checks passwords with libsodium's argon2id while capping how many of those calls run
 * together. Hash and Verify each build a Slot first, which waits for room or throws, and its
 * destructor gives the place back on return or exception. The counters are touched only under
 * mutex_, while the hashing itself runs with the mutex released.
 */
#include "services/backend/password_hasher.h"

#include <stdexcept>

#include <sodium.h>

#include "services/backend/errors.h"

namespace tavro::backendsvc {

class PasswordHasher::Slot {
 public:
  explicit Slot(PasswordHasher& owner) : owner_(owner) {
    std::unique_lock lock(owner_.mutex_);
    // With a limit of 2 running and 1 queued, a third caller waits and a fourth is refused. The
    // throw comes before either counter changes, and no destructor runs for it, so the counts stay
    // balanced.
    if (owner_.running_ >= owner_.maxParallel_) {
      if (owner_.waiting_ >= owner_.maxQueued_) {
        throw ApiError(ErrorCode::TooManyRequests, "Too many logins at once, try again shortly");
      }
      ++owner_.waiting_;
      owner_.freed_.wait(lock, [&] { return owner_.running_ < owner_.maxParallel_; });
      --owner_.waiting_;
    }
    ++owner_.running_;
  }
  ~Slot() {
    {
      std::lock_guard lock(owner_.mutex_);
      --owner_.running_;
    }
    owner_.freed_.notify_one();
  }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

 private:
  PasswordHasher& owner_;
};

PasswordHasher::PasswordHasher(PasswordHashCost cost, unsigned maxParallel, unsigned maxQueued)
    : cost_(cost), maxParallel_(maxParallel == 0 ? 1 : maxParallel), maxQueued_(maxQueued) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  if (cost_.memoryBytes < crypto_pwhash_MEMLIMIT_MIN || cost_.passes < crypto_pwhash_OPSLIMIT_MIN) {
    throw std::invalid_argument("password hash cost below argon2id's minimum");
  }
}

std::string PasswordHasher::Hash(std::string_view password) {
  Slot slot(*this);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost_.passes, cost_.memoryBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("argon2id hashing ran out of memory");
  }
  return out;
}

bool PasswordHasher::Verify(const std::string& storedHash, std::string_view password) {
  Slot slot(*this);
  return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace tavro::backendsvc
