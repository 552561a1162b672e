/*
 * Reads the system's wall clock, which can jump when the time is set.
 */
#include "services/backend/clock.h"

#include <chrono>

namespace tavro::backendsvc {

std::int64_t SystemClock::NowMillis() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tavro::backendsvc
