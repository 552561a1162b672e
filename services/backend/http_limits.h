#pragma once

#include <chrono>
#include <cstddef>

namespace tavro::backendsvc {

// What one client may cost the HTTP listener. Every limit is enforced while
// the request is read, so an oversized or slow request is refused before it
// takes more than these bytes or this time.
struct HttpLimits {
  std::size_t headerBytes = 16 * 1024;  // request line and header fields together
  std::size_t headerCount = 64;
  std::size_t bodyBytes = 64 * 1024;       // counted as it arrives, chunked or not
  std::chrono::seconds headerTimeout{10};  // from a request's first byte to the end of its header
  std::chrono::seconds bodyTimeout{10};
  std::chrono::seconds idleTimeout{30};  // a kept-alive connection waiting for its next request
  std::chrono::seconds writeTimeout{10};
  std::size_t connectionsPerAddress = 512;
  std::size_t connectionsTotal = 8192;
  std::chrono::seconds shutdownGrace{5};  // how long a stop waits for requests in flight
};

}  // namespace tavro::backendsvc
