/*
 * Obtains the ticket signing key pair from secret key text or from a file created on first use.
 * LoadOrCreateKeyFile first tries to create the file; on success it generates and stores a new
 * key, and if the file already exists it reads the text and hands it to KeyPairFromSecretText.
 */
#include "services/backend/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <spdlog/spdlog.h>

namespace tavro::backendsvc {

protocol::TicketKeyPair KeyPairFromSecretText(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  protocol::TicketSecretKey secret = protocol::DecodeTicketSecretKey(text);
  protocol::TicketSeed seed{};
  // The seed is the front part of the secret key. Deriving the pair from it again exposes a text
  // whose remaining bytes do not belong to that seed.
  std::copy_n(secret.begin(), seed.size(), seed.begin());
  protocol::TicketKeyPair pair = protocol::TicketKeyPairFromSeed(seed);
  if (pair.secretKey != secret) throw std::invalid_argument("secret key does not match its own public half");
  return pair;
}

protocol::TicketKeyPair LoadOrCreateKeyFile(const std::filesystem::path& file) {
  // With O_EXCL the open fails on an existing file, so a stored key is never overwritten.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    protocol::TicketKeyPair pair = protocol::GenerateTicketKeyPair();
    std::string text = protocol::EncodeTicketKey(pair.secretKey) + "\n";
    // The new key is returned only after the whole text was written and fsync succeeded.
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write key file " + file.string());
    spdlog::info("created a new session signing key in {}", file.string());
    return pair;
  }
  if (errno != EEXIST)
    throw std::runtime_error("cannot create key file " + file.string() + ": " + std::strerror(errno));
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
    spdlog::warn("key file {} is readable by other users; chmod 600 it", file.string());
  }
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  try {
    return KeyPairFromSecretText(text.str());
  } catch (const std::exception& error) {
    throw std::runtime_error("key file " + file.string() + " does not hold a signing key: " + error.what());
  }
}

}  // namespace tavro::backendsvc
