/*
 * Opens a blocking TCP socket to the loopback address and lets a test write raw bytes, watch for
 * an answer and drain it until the peer closes. Sending gives up as soon as anything arrives, so a
 * refusal sent halfway through a request stays unread for the later read. The end of the stream is
 * remembered in closed_, which is what ClosedWithin reports after draining. The two free functions
 * then pick the status and the body out of the collected text.
 */
#include "raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tavro::backendtest {

RawConnection::RawConnection(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // Saved first because close may overwrite errno. The destructor does not run when a
    // constructor throws, so the socket is closed here.
    const int error = errno;
    close(fd_);
    throw std::runtime_error(std::string("connect: ") + std::strerror(error));
  }
}

RawConnection::~RawConnection() { close(fd_); }

bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // POLLIN is watched as well, so an early answer stops the writing instead of being missed.
    pollfd ready{fd_, POLLIN | POLLOUT, 0};
    if (poll(&ready, 1, 10000) <= 0) return false;
    if (ready.revents & (POLLIN | POLLHUP | POLLERR)) return false;
    // MSG_NOSIGNAL turns a closed peer into an error return rather than a SIGPIPE that would end
    // the test process. A partial send is normal, and the loop continues with the remainder.
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool RawConnection::Answered(std::chrono::milliseconds wait) {
  pollfd ready{fd_, POLLIN, 0};
  return poll(&ready, 1, static_cast<int>(wait.count())) > 0;
}

std::string RawConnection::ReadUntilClosed(std::chrono::milliseconds limit) {
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  while (!closed_) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Each wait gets only the time left, so a peer that trickles bytes cannot stretch the total
    // limit.
    if (left.count() <= 0 || !Answered(left)) break;
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Set on end of stream and on a receive error alike, but not when the time runs out. Later
      // calls then return at once with an empty string.
      closed_ = true;
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  return answer;
}

bool RawConnection::ClosedWithin(std::chrono::milliseconds limit) {
  ReadUntilClosed(limit);
  return closed_;
}

int StatusOf(const std::string& answer) {
  // In "HTTP/1.1 200" the status takes positions 9 to 11, hence at least 12 characters.
  if (!answer.starts_with("HTTP/1.") || answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

std::string BodyOf(const std::string& answer) {
  const auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

}  // namespace tavro::backendtest
