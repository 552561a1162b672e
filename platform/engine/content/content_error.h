#pragma once

#include <stdexcept>
#include <string>

namespace tavro::engine {

// A fault in an authored content file: which file, where in it (a JSON
// pointer such as "/spawns/firstTeamSpawnPoints/3/position/1", "/" for the
// whole document) and what is wrong. what() reads "FILE: PATH: REASON".
class ContentError : public std::runtime_error {
 public:
  ContentError(std::string file, std::string path, std::string reason);

  const std::string& file() const noexcept { return file_; }
  const std::string& path() const noexcept { return path_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string file_;
  std::string path_;
  std::string reason_;
};

// Exit code of a program that stops because its content is malformed.
inline constexpr int kContentErrorExitCode = 2;

}  // namespace tavro::engine
