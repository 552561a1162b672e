#pragma once

#include "bench/roomd_load/load_plan.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavro::roomd_load {

// Keeps the calling process on the CPUs of `cpus` ("0,1" or "2-3,6"; "" leaves it free).
void PinThisProcess(const std::string& cpus);

// utime + stime of a process so far, in seconds, from /proc/PID/stat.
double CpuSecondsOf(pid_t pid);

// Asks a child to stop and waits for it.
void StopChild(pid_t pid);

struct Listening {
  pid_t pid = -1;
  std::uint16_t port = 0;
};

// Starts `binary` (tavro-roomd) on a free loopback port, on `cpus`, trusting
// tickets signed with the key in `keyFile`, serving up to `maxPeers`
// connections, with its output in `logFile`. Throws std::runtime_error with
// that output when it does not say it is listening within a few seconds.
Listening StartRoomd(const std::string& binary, const std::filesystem::path& keyFile,
                     const std::filesystem::path& logFile, const std::string& cpus, int maxPeers);

// Starts a bare UDP echo on a free loopback port, on `cpus`: every datagram
// goes straight back to its sender.
Listening StartEchoServer(const std::string& cpus);

struct WorkerProcess {
  pid_t pid = -1;
  int controlFd = -1;  // the parent writes the start time here
  int reportFd = -1;   // the worker's JSON lines come from here
};

// Forks a process that runs RunWorker(plan) on `cpus`.
WorkerProcess ForkWorker(const WorkerPlan& plan, const std::string& cpus);

// The next line from `fd` (without the newline), read a byte at a time so
// nothing after it is taken; throws std::runtime_error when the stream ends first.
std::string ReadLine(int fd);
// Everything left in `fd` up to its end, without a trailing newline.
std::string ReadToEnd(int fd);

}  // namespace tavro::roomd_load
