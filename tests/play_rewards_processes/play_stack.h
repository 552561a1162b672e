#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/lobby_processes/child_process.h"
#include "tests/lobby_processes/lobby_stack.h"

namespace httplib {
class Server;
}

namespace tavro::play_test {

using lobby_test::BotOptions;
using lobby_test::BotProcess;
using lobby_test::Json;

// Stands between tavro-roomd and tavro-backend on the play-record channel,
// so a test decides what becomes of each batch.
class RecordGate {
 public:
  enum class Mode {
    Open,        // passes batches and answers on
    Closed,      // answers 503 and passes nothing on
    AnswerLost,  // passes a batch on but answers 503, as if the answer was lost
  };

  explicit RecordGate(std::string backendUrl);
  ~RecordGate();
  RecordGate(const RecordGate&) = delete;
  RecordGate& operator=(const RecordGate&) = delete;

  [[nodiscard]] std::string Url() const;
  void Set(Mode mode) { mode_.store(mode); }
  // Batches that reached the backend through the gate.
  [[nodiscard]] int Passed() const { return passed_.load(); }

 private:
  std::string backendUrl_;
  std::atomic<Mode> mode_{Mode::Open};
  std::atomic<int> passed_{0};
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

// tavro-backend and tavro-roomd (delivering play records through a gate)
// and the bots of one test, each a process of its own on loopback, with
// their files in one temporary folder. Either service can be killed and
// started again on the same port and files.
class PlayStack {
 public:
  explicit PlayStack(const std::string& name);
  ~PlayStack();

  [[nodiscard]] const std::filesystem::path& Dir() const { return folder_.Path(); }
  RecordGate& Gate() { return *gate_; }
  lobby_test::ChildProcess& Roomd() { return *roomd_; }

  void KillBackend();
  void StartBackend();
  void KillRoomd();
  void StartRoomd();

  BotProcess& StartBot(const BotOptions& options);
  // The backend player id of a bot's account (signed in with its password).
  [[nodiscard]] std::string PlayerId(const std::string& user) const;
  // What `tavro-backend admin rounds` prints for the player.
  [[nodiscard]] std::string AdminRounds(const std::string& playerId) const;

 private:
  std::vector<std::string> BackendArguments(const std::string& listen);
  lobby_test::TempFolder folder_;
  std::uint16_t backendPort_ = 0;
  std::string backendUrl_;
  int backendStarts_ = 0;
  std::unique_ptr<lobby_test::ChildProcess> backend_;
  std::unique_ptr<RecordGate> gate_;
  std::uint16_t roomdPort_ = 0;
  int roomdStarts_ = 0;
  std::unique_ptr<lobby_test::ChildProcess> roomd_;
  std::vector<std::unique_ptr<BotProcess>> bots_;
};

}  // namespace tavro::play_test
