#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tavro::backendtest {

// A plain TCP connection to 127.0.0.1:port for writing requests byte by byte,
// the way no well-behaved HTTP client would.
class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Writes all of `bytes`, unless the server answers or closes first; false
  // when the connection no longer takes them.
  bool Send(std::string_view bytes);
  // True once the server sent something (or closed) and it waits to be read.
  bool Answered(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // Everything the server sends until it closes the connection, or until `limit` passes.
  std::string ReadUntilClosed(std::chrono::milliseconds limit);
  // Whether the server closed the connection within `limit`, reading and dropping what it sent.
  bool ClosedWithin(std::chrono::milliseconds limit);

 private:
  int fd_ = -1;
  bool closed_ = false;
};

// The status of an HTTP answer, 0 for none.
int StatusOf(const std::string& answer);
// The body after the header of an HTTP answer.
std::string BodyOf(const std::string& answer);

}  // namespace tavro::backendtest
