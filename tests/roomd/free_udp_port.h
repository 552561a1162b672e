/*
 * Asks the kernel for an unused loopback UDP port by binding a throwaway socket to port 0 and
 * reading back the number it was given. The socket is closed before returning, so the caller can
 * bind that port itself.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace tavro::realtime::roomd_test {

// A loopback UDP port nobody is bound to right now.
inline std::uint16_t FreeUdpPort() {
  const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  // Closing comes before the throw so that a failed bind or getsockname doesn't leak the
  // descriptor.
  if (socket >= 0) ::close(socket);
  if (!bound) throw std::runtime_error("no free loopback UDP port");
  return ntohs(address.sin_port);
}

}  // namespace tavro::realtime::roomd_test
