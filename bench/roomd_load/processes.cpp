/*
 * Starts and stops the processes of a load run and carries text between them. The service is
 * forked and executed from its binary, while the echo server and the load workers are forks that
 * go on running this program's code. Each is pinned after its fork, so the parent keeps its own
 * CPUs. A worker is tied to the parent by two pipes, one for control and one for reports, which
 * ReadLine and then ReadToEnd consume in that order.
 */
#include "bench/roomd_load/processes.h"

#include "bench/roomd_load/client_worker.h"
#include "tests/roomd/free_udp_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tavro::roomd_load {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(5);

// Reads a list of single CPUs and inclusive ranges: "2-3,13" selects 2, 3 and 13. std::stoi throws
// on a part that does not start with a number.
cpu_set_t ParseCpus(const std::string& list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::stringstream stream(list);
  for (std::string part; std::getline(stream, part, ',');) {
    const auto dash = part.find('-');
    const int first = std::stoi(part.substr(0, dash));
    const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
    for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
  }
  return set;
}

}  // namespace

// An empty list leaves the placement as it is. The setting survives execv, which is how it reaches
// the service.
void PinThisProcess(const std::string& cpus) {
  if (cpus.empty()) return;
  const cpu_set_t set = ParseCpus(cpus);
  if (sched_setaffinity(0, sizeof set, &set) != 0) throw std::runtime_error("cannot pin to CPUs " + cpus);
}

double CpuSecondsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  // The command name in parentheses may hold spaces; the fields after it are plain.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) throw std::runtime_error("cannot read /proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i < 14; ++i) fields >> field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void StopChild(pid_t pid) {
  // kill() with 0 or -1 would signal a whole group of processes instead of one child, so an unset
  // pid must stop here.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

Listening StartRoomd(const std::string& binary, const std::filesystem::path& keyFile,
                     const std::filesystem::path& logFile, const std::string& cpus, int maxPeers) {
  // The service takes no port 0, so it is given a free one.
  const std::uint16_t port = realtime::roomd_test::FreeUdpPort();
  std::vector<std::string> args = {binary,          "--listen",       "127.0.0.1:" + std::to_string(port),
                                   "--backend-key", keyFile.string(), "--log-level",
                                   "warn",          "--max-peers",    std::to_string(maxPeers)};
  // Built before the fork and pointing into the strings of `args`, which must stay unchanged until
  // execv.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Close-on-exec applies to this descriptor only; the copies dup2 makes on stdout and stderr stay
  // open in the service.
  const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log < 0) throw std::runtime_error("cannot write " + logFile.string());
  Listening roomd;
  roomd.pid = ::fork();
  if (roomd.pid == 0) {
    try {
      PinThisProcess(cpus);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      ::_exit(126);
    }
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(log);
  const auto end = std::chrono::steady_clock::now() + kStartTimeout;
  // Rereads the log from its beginning every 20 ms until the service says it is listening. WNOHANG
  // ends the wait early if it has already exited.
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(logFile);
    for (std::string line; std::getline(in, line);) {
      if (line.find("listening on ") != std::string::npos) {
        roomd.port = port;
        return roomd;
      }
    }
    int status = 0;
    if (::waitpid(roomd.pid, &status, WNOHANG) == roomd.pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  StopChild(roomd.pid);
  std::ifstream in(logFile);
  std::stringstream output;
  output << in.rdbuf();
  throw std::runtime_error(binary + " did not start listening; it wrote:\n" + output.str());
}

Listening StartEchoServer(const std::string& cpus) {
  const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address still has port 0, so the kernel picks a free one and getsockname() reads it back.
  // Binding before the fork lets the parent know the port and lets early datagrams queue.
  if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot open the echo server's socket");
  }
  Listening echo;
  echo.port = ntohs(address.sin_port);
  echo.pid = ::fork();
  if (echo.pid == 0) {
    PinThisProcess(cpus);
    constexpr int kBufferBytes = 4 << 20;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &kBufferBytes, sizeof kBufferBytes);
    std::uint8_t datagram[2048];
    // Runs until StopChild's signal ends the process.
    for (;;) {
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const auto n = ::recvfrom(socket, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n > 0) {
        ::sendto(socket, datagram, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
      }
    }
  }
  ::close(socket);
  return echo;
}

WorkerProcess ForkWorker(const WorkerPlan& plan, const std::string& cpus) {
  int control[2];
  int report[2];
  if (::pipe2(control, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  WorkerProcess worker;
  worker.pid = ::fork();
  if (worker.pid == 0) {
    ::close(control[1]);
    ::close(report[0]);
    int status = 0;
    try {
      PinThisProcess(cpus);
      RunWorker(plan, control[0], report[1]);
    } catch (const std::exception& error) {
      std::cerr << "tavro-roomd-load worker: " << error.what() << "\n";
      status = 1;
    }
    // _exit skips the exit handlers and static destructors inherited from the parent, so the
    // stream is flushed by hand.
    std::cerr.flush();
    ::_exit(status);
  }
  ::close(control[0]);
  ::close(report[1]);
  // The caller now owns these two descriptors and has to close them.
  worker.controlFd = control[1];
  worker.reportFd = report[0];
  return worker;
}

// Reads byte by byte so that nothing behind the line break is taken from the pipe; it stays there
// for ReadToEnd.
std::string ReadLine(int fd) {
  std::string line;
  char c = 0;
  for (;;) {
    const auto n = ::read(fd, &c, 1);
    if (n <= 0) throw std::runtime_error("a load worker ended without reporting");
    if (c == '\n') return line;
    line.push_back(c);
  }
}

// Returns when the worker's end of the pipe closes, which happens at its exit at the latest, as
// the parent closed its own copy. The result is empty if nothing was written.
std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace tavro::roomd_load
