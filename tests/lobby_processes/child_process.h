#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace tavro::lobby_test {

// The whole content of a file; empty when it cannot be read.
std::string ReadWhole(const std::filesystem::path& file);

// A program started by a test in a process group of its own, with its stdout
// and stderr written to files so they can be read while it runs and after it
// ends. The group is killed when the object goes, and also when the test
// process dies, so a failed or crashed test leaves no process behind.
class ChildProcess {
 public:
  // Starts `binary` with `args`; output goes to `outputStem` + ".out" / ".err".
  ChildProcess(const std::filesystem::path& binary, const std::vector<std::string>& args,
               const std::filesystem::path& outputStem);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] pid_t Pid() const { return pid_; }
  [[nodiscard]] std::string Stdout() const;
  [[nodiscard]] std::string Stderr() const;

  // The first capture group of the first match of `pattern` in stdout, once
  // it shows within `timeout`; none when it does not or the process ended.
  std::optional<std::string> WaitForStdout(const std::regex& pattern, std::chrono::milliseconds timeout);

  // True while the process has not ended.
  bool Running();
  // The exit code (or 128 + the signal that ended it) once the process ends
  // within `timeout`; none while it still runs.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  // Sends `signal` to the whole group.
  void Signal(int signal) const;
  // Kills the whole group and waits for the process.
  void Kill();

 private:
  void Reap(int options);

  std::filesystem::path stdoutFile_;
  std::filesystem::path stderrFile_;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
};

}  // namespace tavro::lobby_test
