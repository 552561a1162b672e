// tavro-roomd-load: rooms of player-like clients against a tavro-roomd over
// real UDP, with the round trip through the service measured beside a bare
// UDP echo on loopback in the same run.
#include "bench/roomd_load/figures.h"
#include "bench/roomd_load/processes.h"
#include "protocol/host_port.h"
#include "protocol/session_ticket.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

namespace {

using namespace tavro::roomd_load;
using Clock = std::chrono::steady_clock;

// Loopback between one sender and one receiver tops out far above this; the
// clients are spread over enough processes to stay well below it.
constexpr double kPacketsPerSecondPerProcess = 40'000;
// The service admits a few connections per address that have not
// introduced themselves yet; the workers share them.
constexpr int kPendingConnectsPerAddress = 12;
// Holds() compares strictly, so exactly 2.0 ms counts as over. The table and the help text of
// --search spell out 2 ms themselves and have to change along with this.
constexpr double kAddedP99LimitMs = 2.0;

// The command line's values. The initial values here are the defaults, and the help text shows
// many of them through capture_default_str().
struct Options {
  int rooms = 100;
  Traffic traffic;
  int processes = 0;  // 0: enough for the packet rate
  std::string target;
  int servicePid = 0;
  std::string ticketKeyFile;
  std::string roomd = TAVRO_ROOMD_BINARY;
  std::string serviceCpus;
  std::string echoCpus;
  std::string clientCpus;
  double connectTimeout = 30;
  bool json = false;
  bool search = false;
  int searchMaxClients = 4000;
  int searchResolution = 50;
  int searchTries = 2;
  std::uint64_t seed = 1;
};

// The service under load, either started by main, which then knows its pid and key, or named by
// --target, where both stay unset unless the user gives them.
struct Service {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  pid_t pid = -1;  // -1: not ours to measure
  std::optional<tavro::protocol::TicketSecretKey> ticketKey;
};

// Datagrams a client causes on loopback each second, both ways, when none
// is bundled with another: what it sends (the probes through the service and
// the echo included), what the room fans out to it and the echo returns, and
// the acknowledgements of every reliable message either way.
double PacketsPerClient(const Traffic& t) {
  // With the default traffic there are 9 others and 5 + 1/2 = 5.5 reliable messages per second.
  // The client sends 10 + 5.5 + 4 = 19.5, receives 9 * 15.5 + 4 = 143.5 and causes 55 + 4 = 59
  // acknowledgements, 222 datagrams per second in all.
  const double others = t.clientsPerRoom - 1;
  const double fannedOut = t.callsPerSecond + 1.0 / t.propertySeconds;  // reliable, from each other member
  const double sent = t.transformsPerSecond + fannedOut + 2 * t.probesPerSecond;
  const double received = others * (t.transformsPerSecond + fannedOut) + 2 * t.probesPerSecond;
  const double acknowledgements = (others + 1) * fannedOut + 2 * t.probesPerSecond;
  return sent + received + acknowledgements;
}

// Chooses how many worker processes share the rooms. 100 rooms of 10 clients at 222 datagrams per
// second make 222,000, and divided by 40,000 and rounded up that is 6 processes.
int ProcessesFor(const Options& options, int rooms) {
  int processes = options.processes;
  if (processes <= 0) {
    const double packets = rooms * options.traffic.clientsPerRoom * PacketsPerClient(options.traffic);
    processes = static_cast<int>(std::ceil(packets / kPacketsPerSecondPerProcess));
  }
  // Applies to an explicit --processes too: a room is never split, so more processes than rooms
  // would leave some with nothing to do.
  return std::clamp(processes, 1, rooms);
}

// Sends the short start line in one write. main ignores SIGPIPE, so a worker that has already gone
// shows up here as a failed write instead of killing the parent.
void WriteAll(int fd, const std::string& text) {
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("a load worker stopped listening");
  }
}

// Performs one complete run: forks the workers, waits until each has reported ready, gives them a
// common start time, samples the service's CPU time around the measured window, then collects and
// merges their figures. Throws if a worker fails.
RunFigures RunLoad(const Options& options, const Service& service, std::uint16_t echoPort, int rooms, int run) {
  const int processes = ProcessesFor(options, rooms);
  std::vector<WorkerProcess> workers;
  for (int w = 0; w < processes; ++w) {
    WorkerPlan plan;
    plan.host = service.host;
    plan.port = service.port;
    plan.echoPort = echoPort;
    // `run` differs for each run of a search, so a new run cannot meet rooms or users left over
    // from the one before. Process 4321 in its second run uses "4321r2".
    plan.runTag = fmt::format("{}r{}", ::getpid(), run);
    // Multiplying before dividing spreads the remainder without gaps or overlaps: 10 rooms over 3
    // processes start at 0, 3 and 6 and have 3, 3 and 4 rooms.
    plan.firstRoom = w * rooms / processes;
    plan.rooms = (w + 1) * rooms / processes - plan.firstRoom;
    plan.traffic = options.traffic;
    // The allowance is per address and all workers share it: 6 processes get 2 each. With more
    // than 12 processes each still needs 1 to make progress.
    plan.maxPendingConnects = std::max(1, kPendingConnectsPerAddress / processes);
    plan.connectTimeoutSeconds = options.connectTimeout;
    plan.ticketKey = service.ticketKey;
    // Gives each worker its own seed, yet the same one whenever the same --seed is used: seed 1
    // yields 1000, 1001 and so on.
    plan.seed = options.seed * 1000 + static_cast<std::uint64_t>(w);
    workers.push_back(ForkWorker(plan, options.clientCpus));
  }
  // A barrier: no traffic starts before the slowest worker has reported. The line's content is
  // dropped, because the final figures carry the same counts; a worker that ended early makes
  // ReadLine throw.
  for (const auto& worker : workers) ReadLine(worker.reportFd);

  // The start lies 100 ms ahead so that the line can reach the workers before the moment it names.
  // It can be passed as a plain number because the steady clock is common to the processes of one
  // machine.
  const auto start = Clock::now() + std::chrono::milliseconds(100);
  const auto windowFrom =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.traffic.warmupSeconds));
  const auto windowTo =
      windowFrom + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.traffic.seconds));
  const std::string startLine =
      std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count()) + "\n";
  for (const auto& worker : workers) WriteAll(worker.controlFd, startLine);
  std::this_thread::sleep_until(windowFrom);
  // Read at both edges of the window, so the CPU time of connecting and warming up is not charged
  // to the measured traffic.
  const double cpuBefore = service.pid > 0 ? CpuSecondsOf(service.pid) : 0;
  std::this_thread::sleep_until(windowTo);
  const double cpuAfter = service.pid > 0 ? CpuSecondsOf(service.pid) : 0;

  std::vector<WorkerFigures> figures;
  bool workerFailed = false;
  for (const auto& worker : workers) {
    // The report has to be drained before waitpid(). A worker whose report is larger than the
    // pipe's buffer blocks in write until someone reads, so waiting first would hang both sides.
    const std::string report = ReadToEnd(worker.reportFd);
    ::close(worker.reportFd);
    ::close(worker.controlFd);
    int status = 0;
    ::waitpid(worker.pid, &status, 0);
    // Covers a worker killed by a signal, one that exited with an error and one that wrote
    // nothing. The loop goes on, so that the remaining workers are still drained and reaped before
    // the throw below.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty()) {
      workerFailed = true;
      continue;
    }
    figures.push_back(WorkerFiguresFromJson(report));
  }
  if (workerFailed) throw std::runtime_error("a load worker failed (see its message above)");
  RunFigures merged = Merge(figures);
  merged.rooms = rooms;
  merged.clientsPerRoom = options.traffic.clientsPerRoom;
  merged.processes = processes;
  merged.traffic = options.traffic;
  // Left empty rather than 0 without a pid, so the reports can say that CPU time was not measured.
  if (service.pid > 0) merged.serviceCpuSeconds = cpuAfter - cpuBefore;
  return merged;
}

// Decides whether a room count passes. Both sample checks matter, because percentiles without
// samples are zero and would look like a perfect result. A p99 of 2.3 ms against an echo of 0.5 ms
// adds 1.8 ms and holds.
bool Holds(const RunFigures& run) {
  return run.failed == 0 && run.service.samples > 0 && run.echo.samples > 0 && run.AddedP99Ms() < kAddedP99LimitMs;
}

// Doubles the room count from --rooms while the added p99 stays under the
// limit, then halves the gap between the last count that held and the first
// that did not, down to the resolution.
int Search(const Options& options, const Service& service, std::uint16_t echoPort, nlohmann::json& steps) {
  const int perRoom = options.traffic.clientsPerRoom;
  // Clients are converted to whole rooms, rounded down: at 10 per room, 4000 clients are 400 rooms
  // and a resolution of 50 is 5 rooms. Even a room larger than the limit is tried once.
  const int maxRooms = std::max(1, options.searchMaxClients / perRoom);
  const int resolutionRooms = std::max(1, options.searchResolution / perRoom);
  // `held` is the largest count known to pass and `failed` the smallest known to miss. 0 means
  // that there is none yet.
  int held = 0;
  int failed = 0;
  int run = 0;
  // A count that misses is tried again before it counts as over: a p99 of
  // a few milliseconds moves with whatever else the machine runs.
  const auto step = [&](int rooms) {
    for (int attempt = 1; attempt <= options.searchTries; ++attempt) {
      const RunFigures figures = RunLoad(options, service, echoPort, rooms, ++run);
      const bool holds = Holds(figures);
      // Each attempt is recorded, including those that are tried again, so `steps` can hold
      // several entries for one count.
      steps.push_back(nlohmann::json::parse(RunJson(figures)));
      if (!options.json) {
        std::cout << fmt::format(
            "{:>6} clients: added p50 {:>7.3f} ms, p99 {:>7.3f} ms, service {:.3f} cores, {} failed: {}\n",
            rooms * perRoom, figures.AddedP50Ms(), figures.AddedP99Ms(), figures.ServiceCores().value_or(0),
            figures.failed, holds ? "holds" : "over");
        std::cout.flush();
      }
      // Lets the service see the last run's connections go.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      if (holds) return true;
    }
    return false;
  };
  // From 100 rooms with a maximum of 400 this tries 100, 200 and 400. min() pins the count at the
  // maximum, so the loop condition alone would never end it; the break on maxRooms does.
  for (int rooms = std::min(options.rooms, maxRooms); rooms <= maxRooms; rooms = std::min(rooms * 2, maxRooms)) {
    if (!step(rooms)) {
      failed = rooms;
      break;
    }
    held = rooms;
    if (rooms == maxRooms) break;
  }
  // If 200 rooms held and 400 missed, 300 is next. When the very first count missed, `held` is
  // still 0 and the search goes on below it. The gap is at least 2 here, so `middle` lies strictly
  // between the two and the gap shrinks each time.
  while (failed > 0 && failed - held > resolutionRooms) {
    const int middle = (held + failed) / 2;
    (step(middle) ? held : failed) = middle;
  }
  // In clients, not rooms, and 0 when no count held.
  return held * perRoom;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"tavro-roomd-load: player-like rooms against tavro-roomd over UDP, beside a bare UDP echo"};
  app.add_option("--rooms", options.rooms, "rooms (the starting point of --search)")->capture_default_str();
  app.add_option("--clients-per-room", options.traffic.clientsPerRoom, "the first creates the room, the others join")
      ->capture_default_str();
  app.add_option("--transforms", options.traffic.transformsPerSecond, "transform updates per second per client")
      ->capture_default_str();
  app.add_option("--calls", options.traffic.callsPerSecond, "calls per second per client, to all and to the others")
      ->capture_default_str();
  app.add_option("--property-seconds", options.traffic.propertySeconds,
                 "seconds between a client's writes of its player properties")
      ->capture_default_str();
  app.add_option("--probes", options.traffic.probesPerSecond, "timed round trips per second per client, each path")
      ->capture_default_str();
  app.add_option("--seconds", options.traffic.seconds, "measured seconds")->capture_default_str();
  app.add_option("--warmup", options.traffic.warmupSeconds, "seconds of traffic before measuring")
      ->capture_default_str();
  app.add_option("--processes", options.processes, "client processes (default: enough for the packet rate)");
  app.add_option("--target", options.target, "a running tavro-roomd at HOST:PORT instead of a fresh one");
  app.add_option("--service-pid", options.servicePid, "with --target: its process, to measure its CPU time");
  app.add_option("--ticket-key", options.ticketKeyFile,
                 "with --target: file with the backend's ticket signing key (base64url); without it the target must "
                 "run with --insecure-no-ticket-check");
  app.add_option("--roomd", options.roomd, "the tavro-roomd binary to start")->capture_default_str();
  app.add_option("--service-cpus", options.serviceCpus, "pin the started service to these CPUs (e.g. 13)");
  app.add_option("--echo-cpus", options.echoCpus, "pin the echo server to these CPUs (default: the service's)");
  app.add_option("--client-cpus", options.clientCpus, "pin the client processes to these CPUs (e.g. 2-3)");
  app.add_option("--connect-timeout", options.connectTimeout, "seconds for every client to be in its room")
      ->capture_default_str();
  app.add_flag("--json", options.json, "print one JSON object instead of the table");
  app.add_flag("--search", options.search,
               "find the most clients one service holds with the added p99 under 2 ms, stepping the rooms up");
  app.add_option("--search-max", options.searchMaxClients, "most clients --search tries")->capture_default_str();
  app.add_option("--search-resolution", options.searchResolution, "clients between the last steps of --search")
      ->capture_default_str();
  app.add_option("--search-tries", options.searchTries, "runs of a count before --search takes it as over")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--seed", options.seed, "seeds the clients' send phases")->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  ::signal(SIGPIPE, SIG_IGN);
  // The pid in the name keeps load tools running at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("tavro-roomd-load-{}", ::getpid());
  Service service;
  // Declared outside the try block, like `service`, so that the cleanup at the end can reach both
  // after an error.
  Listening echo;
  int status = 0;
  try {
    const Traffic& t = options.traffic;
    // The negated comparisons reject NaN as well. The property interval is a divisor in
    // PacketsPerClient, and without probes there would be no round trips to judge.
    if (options.rooms < 1 || t.clientsPerRoom < 1 || t.transformsPerSecond < 0 || t.callsPerSecond < 0 ||
        !(t.propertySeconds > 0) || !(t.probesPerSecond > 0) || !(t.seconds > 0) || t.warmupSeconds < 0) {
      throw std::invalid_argument(
          "rooms, clients per room, probes, seconds and the property interval must be positive, the other rates "
          "and the warm-up not negative");
    }
    std::filesystem::create_directories(dir);
    if (options.target.empty()) {
      const auto keys = tavro::protocol::GenerateTicketKeyPair();
      // The service gets the public half in a file and the workers get the secret half. The
      // temporary stream closes at the end of the statement, so the file is complete before
      // StartRoomd runs.
      std::ofstream(dir / "backend.key") << tavro::protocol::EncodeTicketKey(keys.publicKey) << "\n";
      const int clients = (options.search ? std::max(options.searchMaxClients, options.rooms * t.clientsPerRoom)
                                          : options.rooms * t.clientsPerRoom);
      // Leaves 64 peers to spare within fixed bounds: 100 clients ask for 1024, 2000 for 2064.
      const int maxPeers = std::clamp(clients + 64, 1024, 4095);
      const Listening roomd =
          StartRoomd(options.roomd, dir / "backend.key", dir / "roomd.log", options.serviceCpus, maxPeers);
      service.pid = roomd.pid;
      service.port = roomd.port;
      service.ticketKey = keys.secretKey;
    } else {
      std::tie(service.host, service.port) = tavro::protocol::ParseHostPort(options.target);
      if (options.servicePid > 0) service.pid = options.servicePid;
      if (!options.ticketKeyFile.empty()) {
        std::ifstream in(options.ticketKeyFile);
        std::string text;
        // Extraction stops at white space, so a line break after the key does no harm.
        if (!(in >> text)) throw std::runtime_error("cannot read the ticket key file " + options.ticketKeyFile);
        service.ticketKey = tavro::protocol::DecodeTicketSecretKey(text);
      }
    }
    // By default the echo runs on the service's CPUs, so the baseline is taken under the same
    // placement as the service it is compared with.
    echo = StartEchoServer(options.echoCpus.empty() ? options.serviceCpus : options.echoCpus);

    if (options.search) {
      nlohmann::json steps = nlohmann::json::array();
      const int largest = Search(options, service, echo.port, steps);
      if (options.json) {
        std::cout << nlohmann::json{{"steps", steps}, {"largestClientsUnderLimit", largest}}.dump() << "\n";
      } else {
        std::cout << fmt::format("largest client count with the added p99 under {:g} ms: {}\n", kAddedP99LimitMs,
                                 largest);
      }
      status = largest > 0 ? 0 : 1;
    } else {
      const RunFigures run = RunLoad(options, service, echo.port, options.rooms, 1);
      std::cout << (options.json ? RunJson(run) + "\n" : RunTable(run));
      // A single run succeeds when all clients got in and both paths returned samples. Unlike the
      // search, it does not judge the added latency.
      status = run.failed == 0 && run.service.samples > 0 && run.echo.samples > 0 ? 0 : 1;
    }
  } catch (const std::exception& error) {
    std::cerr << "tavro-roomd-load: " << error.what() << "\n";
    // 2 tells a run that could not be done from one that ran with a poor result, which exits with
    // 1.
    status = 2;
  }
  StopChild(echo.pid);
  // A service given by --target belongs to the user and keeps running, even if --service-pid put
  // its pid here.
  if (options.target.empty()) StopChild(service.pid);
  std::error_code ignored;
  // Comes after the service has stopped, since its log lies in this directory. The error_code
  // overload keeps a failed removal from throwing out of main.
  std::filesystem::remove_all(dir, ignored);
  return status;
}
