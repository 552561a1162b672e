/*
 * Formats unix seconds as UTC text, using gmtime_r's caller-owned buffer: 0 gives
 * "1970-01-01T00:00:00Z".
 */
#include "services/backend/time_format.h"

#include <ctime>

namespace tavro::backendsvc {

std::string IsoTime(std::int64_t unixSeconds) {
  std::time_t time = static_cast<std::time_t>(unixSeconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace tavro::backendsvc
