#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/lobby_processes/child_process.h"

namespace tavro::lobby_test {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The project's source folder (content/ lives there).
std::filesystem::path SourceDir();

// Flags of a test tavro-backend listening on `listen` with its database and
// key files in `dir`, seeded from the shipped content, with cheap password
// hashing and no rate limit.
std::vector<std::string> TestBackendArguments(const std::string& listen, const std::filesystem::path& dir);

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A copy of the shipped content under `folder` in which a DeathMatch round
// lasts `roundSeconds`.
std::filesystem::path ContentWithDeathMatchRound(const std::filesystem::path& folder, int roundSeconds);

// A bot's JSONL event log, read as the bot writes it: only complete lines count.
class BotLog {
 public:
  explicit BotLog(std::filesystem::path file) : file_(std::move(file)) {}
  [[nodiscard]] const std::filesystem::path& File() const { return file_; }
  [[nodiscard]] std::string Text() const;
  [[nodiscard]] std::vector<Json> Events() const;
  [[nodiscard]] std::vector<Json> Events(const std::string& kind) const;

 private:
  std::filesystem::path file_;
};

struct BotOptions {
  std::string user;
  // Exactly one of the two.
  std::string createRoom;
  std::string joinRoom;
  std::string mode = "DeathMatch";
  std::string map;
  std::optional<std::string> roomPassword;
  int seconds = 120;
  // The shipped content unless given.
  std::optional<std::filesystem::path> content;
  std::optional<std::filesystem::path> prefs;
  // Where the bot finds the room service; the stack's tavro-roomd by default.
  std::optional<std::uint16_t> roomServerPort;
  unsigned seed = 1;
};

// One `tavro bot` process and its event log.
class BotProcess {
 public:
  BotProcess(const std::filesystem::path& folder, const std::string& backendUrl, std::uint16_t roomServerPort,
             const BotOptions& options);

  [[nodiscard]] const std::string& User() const { return user_; }
  ChildProcess& Process() { return *process_; }
  [[nodiscard]] const BotLog& Log() const { return log_; }

  // True once `holds` is true of the log within `timeout`; false when the
  // time runs out or the bot ends first.
  bool WaitForLog(const std::function<bool(const std::vector<Json>&)>& holds, std::chrono::milliseconds timeout);
  // True once an event satisfying `matches` is in the log within `timeout`.
  bool WaitForEvent(const std::function<bool(const Json&)>& matches, std::chrono::milliseconds timeout);
  // Events of `kind` whose fields hold every member of `fields`.
  bool WaitForEvent(const std::string& kind, const Json& fields, std::chrono::milliseconds timeout);

  // The log's last lines and the bot's stderr, for a failure message.
  [[nodiscard]] std::string Describe() const;

 private:
  std::string user_;
  BotLog log_;
  std::unique_ptr<ChildProcess> process_;
};

// True when `event` is of `kind` and holds every member of `fields`.
bool EventMatches(const Json& event, const std::string& kind, const Json& fields);

// tavro-backend, tavro-roomd and the bots of one test, each in a process of
// its own on loopback, with their files in one temporary folder.
class LobbyStack {
 public:
  explicit LobbyStack(const std::string& name);
  ~LobbyStack();

  [[nodiscard]] const std::filesystem::path& Dir() const { return folder_.Path(); }
  [[nodiscard]] const std::string& BackendUrl() const { return backendUrl_; }
  [[nodiscard]] std::uint16_t RoomdPort() const { return roomdPort_; }
  [[nodiscard]] std::uint16_t MetricsPort() const { return metricsPort_; }
  ChildProcess& Roomd() { return *roomd_; }

  // Starts tavro-roomd again on its port (after it was killed).
  void RestartRoomd();
  // The text of tavro-roomd's metrics page, or none when it does not answer.
  [[nodiscard]] std::optional<std::string> Metrics() const;

  BotProcess& StartBot(const BotOptions& options);

  // Runs `tavro sim FILE --connect` against this stack and returns its exit
  // code; its output goes to FILE's stem + ".out" / ".err".
  int RunScenario(const std::filesystem::path& file, std::chrono::seconds timeout);
  // The backend player id of `user`, signed in with the password the
  // scenario runner gives it (the user followed by "-password").
  [[nodiscard]] std::string PlayerId(const std::string& user) const;
  // Runs `tavro-backend admin ARGS... --db <this stack's database>` and
  // returns what it printed; throws with its stderr when it fails.
  std::string Admin(const std::vector<std::string>& args);

 private:
  bool StartRoomd();

  TempFolder folder_;
  std::unique_ptr<ChildProcess> backend_;
  std::string backendUrl_;
  std::uint16_t roomdPort_ = 0;
  std::uint16_t metricsPort_ = 0;
  int roomdStarts_ = 0;
  std::unique_ptr<ChildProcess> roomd_;
  std::vector<std::unique_ptr<BotProcess>> bots_;
};

}  // namespace tavro::lobby_test
