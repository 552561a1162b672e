/*
 * Starts a tavro-roomd child process on a loopback port, reads its standard output through a pipe
 * to learn when it is ready, and ends it with a signal. A client fixture on top writes a public
 * key to a temporary file, starts the service with that file, and signs tickets with the matching
 * secret key. Construction does not wait for the service, so wait until it is listening before
 * relying on it or asking for its metrics port. Clients advance only while the fixture pumps them,
 * and a callback recorder keeps what they report for later checks.
 */
#pragma once

// A real tavro-roomd process for tests, and clients with tickets it accepts.
#include "platform/realtime/enet_client_transport.h"
#include "platform/realtime/realtime_client.h"
#include "protocol/session_ticket.h"
#include "tests/roomd/free_udp_port.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tavro::realtime::roomd_test {

// Runs tavro-roomd and stops it at the end of the test.
class RoomdProcess {
 public:
  RoomdProcess(const std::string& keyFile, std::uint16_t port, std::vector<std::string> flags = {}) {
    std::vector<std::string> args = {"tavro-roomd",   "--listen", "127.0.0.1:" + std::to_string(port),
                                     "--backend-key", keyFile,    "--log-level",
                                     "warn"};
    args.insert(args.end(), flags.begin(), flags.end());
    // These pointers refer to the strings inside args, so args must not change from here until
    // execv. Building the list before the fork leaves the child with only simple system calls to
    // make.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    // If execv fails, the child exits with 127 through _exit, which skips the test process's own
    // exit handlers. The parent closes its write end so that a read reports end of file once the
    // child is gone.
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::execv(TAVRO_ROOMD_BINARY, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    stdout_ = out[0];
  }

  ~RoomdProcess() {
    if (pid_ > 0 && !stopped_) Stop();
    ::close(stdout_);
  }

  // True once the service says it is listening, within `timeout`.
  bool WaitUntilListening(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      pollfd fd{stdout_, POLLIN, 0};
      // Waiting in slices of at most 50 ms lets the loop recheck the deadline even when the
      // service prints nothing.
      if (::poll(&fd, 1, 50) <= 0) continue;
      char buffer[256];
      const auto n = ::read(stdout_, buffer, sizeof buffer);
      // End of file means the service closed its output, usually by exiting, so waiting longer is
      // pointless.
      if (n <= 0) return false;
      output_.append(buffer, static_cast<std::size_t>(n));
      // The search covers all text so far, so a phrase split between two reads is still found.
      if (output_.find("listening on") != std::string::npos) return true;
    }
    return false;
  }

  // The port of the metrics listener, as printed at start ("metrics on HOST:PORT").
  std::optional<int> MetricsPort() const {
    const auto line = output_.find("metrics on ");
    if (line == std::string::npos) return std::nullopt;
    const auto colon = output_.find(':', line);
    const auto end = output_.find('\n', line);
    if (colon == std::string::npos || end == std::string::npos || colon > end) return std::nullopt;
    return std::stoi(output_.substr(colon + 1, end - colon - 1));
  }

  // Asks the service to stop and returns its exit status.
  int Stop() {
    Signal(SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // A process ended by a signal has no exit status and yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void Signal(int signal) {
    // Once any signal is sent this way, the destructor neither sends SIGTERM nor waits.
    stopped_ = true;
    ::kill(pid_, signal);
  }

  // The exit status once the process has ended, without waiting for it.
  std::optional<int> Exited() {
    int status = 0;
    // A successful call also reaps the child, so its status is reported once and later calls
    // return nullopt.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  bool stopped_ = false;
  std::string output_;
};

// Records callbacks for a test to inspect: the optionals stay empty until their event and then
// hold the latest one, while roomChanges gathers every changed property as "key=value" in order of
// arrival.
class Notes final : public RealtimeCallbacks {
 public:
  std::optional<DisconnectCause> disconnected;
  std::vector<std::string> roomChanges;
  std::optional<ErrorCode> createFailed;
  void OnDisconnected(DisconnectCause cause) override { disconnected = cause; }
  void OnCreateRoomFailed(ErrorCode code, const std::string&) override { createFailed = code; }
  void OnRoomPropertiesUpdate(const PropertyTable& changed) override {
    for (const auto& [key, value] : changed) roomChanges.push_back(key + "=" + protocol::ToString(value));
  }
};

// Clients of one tavro-roomd started with `flags`, holding tickets signed by the backend key it trusts.
class RoomdClients {
 public:
  explicit RoomdClients(std::vector<std::string> flags)
      : keyFile_(std::filesystem::temp_directory_path() / ("roomd-key-" + std::to_string(::getpid()))),
        port_(FreeUdpPort()) {
    // The temporary stream closes at the end of this statement, so the key is on file before the
    // service starts.
    std::ofstream(keyFile_) << protocol::EncodeTicketKey(keys_.publicKey) << "\n";
    roomd_ = std::make_unique<RoomdProcess>(keyFile_.string(), port_, std::move(flags));
  }
  ~RoomdClients() { std::filesystem::remove(keyFile_); }

  RoomdProcess& Roomd() { return *roomd_; }
  std::uint16_t Port() const { return port_; }

  std::string Ticket(const std::string& name) const {
    const auto unixNow =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The time passed is one hour ahead of the system clock, in Unix seconds; the name "ann" gets
    // the id "id-ann".
    return protocol::SignTicket({"id-" + name, name, unixNow + 3600}, keys_.secretKey);
  }

  std::unique_ptr<RealtimeClient> Make(const std::string& name, const std::string& version) {
    // The factory captures the port by value, so it does not refer back to this object.
    auto client = std::make_unique<RealtimeClient>(
        [port = port_] { return std::make_unique<EnetClientTransport>("127.0.0.1", port); });
    client->SetAppVersion(version);
    client->SetTicket(Ticket(name));
    return client;
  }

  // Services `clients` until `done` holds, for at most 10 seconds.
  bool PumpUntil(const std::vector<RealtimeClient*>& clients, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
      // Time counts from the fixture's construction, so it keeps rising across separate calls and
      // is the same for each client in a pass.
      const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
      for (auto* client : clients) client->Service(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Checking again counts a condition met in the last pass; done can therefore run again after
    // returning true and must tolerate that.
    return done();
  }

 private:
  protocol::TicketKeyPair keys_ = protocol::TicketKeyPairFromSeed(protocol::TicketSeed{5});
  std::filesystem::path keyFile_;
  std::uint16_t port_;
  std::unique_ptr<RoomdProcess> roomd_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace tavro::realtime::roomd_test
