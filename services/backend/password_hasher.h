#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace tavro::backendsvc {

struct PasswordHashCost {
  std::size_t memoryBytes = 19u * 1024u * 1024u;
  unsigned long long passes = 2;
};

// argon2id hashing with bounded parallelism: at most `maxParallel` hashes run
// at once and at most `maxQueued` more wait; a request beyond that is refused
// with TooManyRequests, so a burst of logins cannot take every worker thread.
class PasswordHasher {
 public:
  PasswordHasher(PasswordHashCost cost, unsigned maxParallel, unsigned maxQueued);

  std::string Hash(std::string_view password);
  bool Verify(const std::string& storedHash, std::string_view password);
  const PasswordHashCost& cost() const { return cost_; }

 private:
  class Slot;
  PasswordHashCost cost_;
  unsigned maxParallel_;
  unsigned maxQueued_;
  std::mutex mutex_;
  std::condition_variable freed_;
  unsigned running_ = 0;
  unsigned waiting_ = 0;
};

}  // namespace tavro::backendsvc
