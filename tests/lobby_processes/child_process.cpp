/*
 * Starts a program with fork and exec, sends its output to two files, and polls those files and
 * waitpid for what a test wants to know. Because output goes to files, no pipe has to be drained
 * and the text stays readable after the program ends. Reap collects the exit status and stores it
 * in exitCode_; Running, WaitExit and Kill go through it, so later calls read the stored value.
 */
#include "tests/lobby_processes/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tavro::lobby_test {

namespace {

// O_CLOEXEC keeps these descriptors out of the started program; the copies dup2 makes on stdout
// and stderr do not carry the flag and survive execv.
int OpenOutput(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + file.string());
  return fd;
}

}  // namespace

std::string ReadWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ChildProcess::ChildProcess(const std::filesystem::path& binary, const std::vector<std::string>& args,
                           const std::filesystem::path& outputStem)
    : stdoutFile_(outputStem.string() + ".out"), stderrFile_(outputStem.string() + ".err") {
  std::vector<std::string> argvText{binary.filename().string()};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argvText, so it must not change from here until execv.
  for (auto& arg : argvText) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int out = OpenOutput(stdoutFile_);
  const int err = OpenOutput(stderrFile_);
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot start " + binary.string());
  if (pid_ == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come, so the child
    // compares parents and leaves by itself.
    if (::getppid() != parent) ::_exit(127);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  // Both sides set the group, so a signal sent right after the fork reaches it.
  ::setpgid(pid_, pid_);
  ::close(out);
  ::close(err);
}

ChildProcess::~ChildProcess() { Kill(); }

std::string ChildProcess::Stdout() const { return ReadWhole(stdoutFile_); }

std::string ChildProcess::Stderr() const { return ReadWhole(stderrFile_); }

std::optional<std::string> ChildProcess::WaitForStdout(const std::regex& pattern, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::string text = Stdout();
    std::smatch match;
    if (std::regex_search(text, match, pattern)) return match.size() > 1 ? match[1].str() : match[0].str();
    if (!Running() || std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ChildProcess::Reap(int options) {
  if (exitCode_) return;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the process runs, and exitCode_ stays empty.
  if (::waitpid(pid_, &status, options) != pid_) return;
  // A process ended by SIGKILL (9) is stored as 128 + 9 = 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProcess::Running() {
  Reap(WNOHANG);
  return !exitCode_;
}

std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (Running() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exitCode_;
}

void ChildProcess::Signal(int signal) const { ::kill(-pid_, signal); }

void ChildProcess::Kill() {
  // The group may hold processes the program started even after it ended.
  Signal(SIGKILL);
  Reap(0);
}

}  // namespace tavro::lobby_test
