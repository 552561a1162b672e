#pragma once

#include <cstdint>
#include <string>

namespace tavro::backendsvc {

// "2024-05-01T12:00:00Z" for unix seconds.
std::string IsoTime(std::int64_t unixSeconds);

}  // namespace tavro::backendsvc
