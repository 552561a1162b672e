/*
 * Builds the set of processes the lobby tests run against: a backend, a room service and as many
 * bots as a test starts, with their files in one temporary folder. The backend comes up first,
 * because the room service and the bots are given its URL. Ports chosen by the system are read
 * back from the programs' stdout. Bots write their events as JSON lines, which BotLog reads and
 * BotProcess polls until a condition holds or time runs out.
 */
#include "tests/lobby_processes/lobby_stack.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "tests/roomd/free_udp_port.h"

namespace tavro::lobby_test {

namespace fs = std::filesystem;

namespace {

std::string Loopback(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

}  // namespace

fs::path SourceDir() {
  // The environment variable wins over the path set at build time.
  if (const char* dir = std::getenv("TAVRO_SOURCE_DIR")) return dir;
  return TAVRO_SOURCE_DIR_FALLBACK;
}

TempFolder::TempFolder(const std::string& prefix) {
  std::random_device entropy;
  // The process id and a random number keep tests that run at the same time, or share a prefix, in
  // separate folders.
  path_ = fs::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(entropy()));
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  // The overload with an error code does not throw on a failed removal, which would end the
  // process from within a destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path ContentWithDeathMatchRound(const fs::path& folder, int roundSeconds) {
  const fs::path content = folder / "content";
  // The whole tree is copied so that the change to the round time does not touch the source
  // folder. Files that already exist are an error, so this can be called just once per folder.
  fs::copy(SourceDir() / "content", content, fs::copy_options::recursive);
  const fs::path mode = content / "modes" / "DeathMatch.json";
  Json record = Json::parse(ReadWhole(mode));
  record["roundTime"] = roundSeconds;
  std::ofstream(mode) << record.dump(2) << "\n";
  return content;
}

std::string BotLog::Text() const { return ReadWhole(file_); }

std::vector<Json> BotLog::Events() const {
  std::vector<Json> events;
  const std::string text = Text();
  std::size_t start = 0;
  // Only text up to a newline is parsed. The bot may be in the middle of a write, and a
  // half-written last line is left for the next read instead of failing in the parser.
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    events.push_back(Json::parse(text.substr(start, end - start)));
    start = end + 1;
  }
  return events;
}

std::vector<Json> BotLog::Events(const std::string& kind) const {
  std::vector<Json> events;
  for (auto& event : Events()) {
    if (event.value("ev", "") == kind) events.push_back(std::move(event));
  }
  return events;
}

bool EventMatches(const Json& event, const std::string& kind, const Json& fields) {
  if (event.value("ev", "") != kind) return false;
  // Only the fields asked for are compared, and others in the event are ignored; an empty object
  // thus accepts any event of the kind.
  for (const auto& [key, value] : fields.items()) {
    if (!event.contains(key) || event[key] != value) return false;
  }
  return true;
}

BotProcess::BotProcess(const fs::path& folder, const std::string& backendUrl, std::uint16_t roomServerPort,
                       const BotOptions& options)
    : user_(options.user), log_(folder / (options.user + ".jsonl")) {
  std::vector<std::string> args = {"bot",
                                   "--room-server",
                                   Loopback(roomServerPort),
                                   "--backend",
                                   backendUrl,
                                   "--user",
                                   options.user,
                                   "--password",
                                   options.user + "-password",
                                   "--register",
                                   "--seconds",
                                   std::to_string(options.seconds),
                                   "--log",
                                   log_.File(),
                                   "--seed",
                                   std::to_string(options.seed)};
  args.insert(args.end(), {"--mode", options.mode, "--content", options.content.value_or(SourceDir() / "content")});
  // A room to create takes precedence over one to join, which is why tests that reuse their
  // options clear createRoom before starting guests. The map is passed only along with a creation.
  if (!options.createRoom.empty()) {
    args.insert(args.end(), {"--create", options.createRoom});
    if (!options.map.empty()) args.insert(args.end(), {"--map", options.map});
  } else {
    args.insert(args.end(), {"--join", options.joinRoom});
  }
  if (options.roomPassword) args.insert(args.end(), {"--room-password", *options.roomPassword});
  if (options.prefs) args.insert(args.end(), {"--prefs", options.prefs->string()});
  process_ = std::make_unique<ChildProcess>(TAVRO_CLIENT_BINARY, args, folder / options.user);
}

bool BotProcess::WaitForLog(const std::function<bool(const std::vector<Json>&)>& holds,
                            std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Whether it still runs is asked first, so the last look at the log sees
    // everything the bot wrote before it ended.
    const bool running = process_->Running();
    // The log is read and parsed anew in each pass, so the condition sees all events so far and
    // must not count on seeing just the new ones.
    if (holds(log_.Events())) return true;
    if (!running || std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(100ms);
  }
}

bool BotProcess::WaitForEvent(const std::function<bool(const Json&)>& matches, std::chrono::milliseconds timeout) {
  return WaitForLog([&](const std::vector<Json>& events) { return std::ranges::any_of(events, matches); }, timeout);
}

bool BotProcess::WaitForEvent(const std::string& kind, const Json& fields, std::chrono::milliseconds timeout) {
  return WaitForEvent([&](const Json& event) { return EventMatches(event, kind, fields); }, timeout);
}

std::string BotProcess::Describe() const {
  const auto events = log_.Events();
  std::string text = user_ + ": " + std::to_string(events.size()) + " events; last:\n";
  // Shows the last 15 events: with 40 it starts at index 25. The comparison comes first because
  // the sizes are unsigned, and 3 - 15 would wrap round to a huge index.
  for (std::size_t i = events.size() > 15 ? events.size() - 15 : 0; i < events.size(); ++i) {
    text += "  " + events[i].dump() + "\n";
  }
  return text + "stderr: " + process_->Stderr();
}

// The database lies at backend.sqlite in the given folder, the same path that Admin opens, so the
// two have to change together.
std::vector<std::string> TestBackendArguments(const std::string& listen, const std::filesystem::path& dir) {
  return {"--listen",
          listen,
          "--metrics-listen",
          "127.0.0.1:0",
          "--db",
          "sqlite:" + (dir / "backend.sqlite").string(),
          "--key",
          (dir / "backend.key").string(),
          "--seed",
          (SourceDir() / "content" / "server").string(),
          "--pwhash-memory",
          "8192",
          "--pwhash-ops",
          "1",
          "--rate-limit",
          "0",
          "--threads",
          "8",
          "--log-level",
          "warn"};
}

LobbyStack::LobbyStack(const std::string& name) : folder_("tavro-" + name) {
  backend_ = std::make_unique<ChildProcess>(TAVRO_BACKEND_BINARY, TestBackendArguments("127.0.0.1:0", Dir()),
                                            Dir() / "backend");
  const auto port = backend_->WaitForStdout(std::regex(R"(listening on [^\s]+:(\d+))"), 20s);
  if (!port) throw std::runtime_error("tavro-backend did not start: " + backend_->Stderr());
  backendUrl_ = "http://" + Loopback(static_cast<std::uint16_t>(std::stoi(*port)));
  // A free port may be taken by another test before tavro-roomd binds it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Each attempt asks for a new port, as trying a taken one again would likely fail again.
    roomdPort_ = realtime::roomd_test::FreeUdpPort();
    if (StartRoomd()) return;
  }
  throw std::runtime_error("tavro-roomd did not start: " + roomd_->Stderr());
}

LobbyStack::~LobbyStack() = default;

bool LobbyStack::StartRoomd() {
  // The old process must be gone before the new one starts, because both use the same port.
  // Assigning the new pointer alone would start the second while the first still held it.
  roomd_.reset();
  // Each start gets its own number, roomd-1 and then roomd-2, so a restart keeps the earlier
  // output.
  roomd_ = std::make_unique<ChildProcess>(
      TAVRO_ROOMD_BINARY,
      std::vector<std::string>{"--listen", Loopback(roomdPort_), "--backend-url", backendUrl_, "--metrics-listen",
                               "127.0.0.1:0", "--log-level", "info"},
      Dir() / ("roomd-" + std::to_string(++roomdStarts_)));
  // False lets the constructor try another port, while a service that listens but names no metrics
  // port is an error at once.
  if (!roomd_->WaitForStdout(std::regex("listening on"), 20s)) return false;
  const auto metrics = roomd_->WaitForStdout(std::regex(R"(metrics on [^\s]+:(\d+))"), 1s);
  if (!metrics) throw std::runtime_error("tavro-roomd did not say where its metrics are: " + roomd_->Stdout());
  // The system picks this port afresh on each start, so it has to be read again after a restart.
  metricsPort_ = static_cast<std::uint16_t>(std::stoi(*metrics));
  return true;
}

void LobbyStack::RestartRoomd() {
  // roomdPort_ is kept, so bots that are already running find the service at the address they were
  // given.
  if (!StartRoomd()) throw std::runtime_error("tavro-roomd did not start again: " + roomd_->Stderr());
}

std::optional<std::string> LobbyStack::Metrics() const {
  httplib::Client client("127.0.0.1", metricsPort_);
  client.set_connection_timeout(2);
  const auto response = client.Get("/metrics");
  if (!response || response->status != 200) return std::nullopt;
  return response->body;
}

BotProcess& LobbyStack::StartBot(const BotOptions& options) {
  bots_.push_back(
      std::make_unique<BotProcess>(Dir(), backendUrl_, options.roomServerPort.value_or(roomdPort_), options));
  // The bots are held by pointer, so this reference stays valid when later bots make the vector
  // grow.
  return *bots_.back();
}

int LobbyStack::RunScenario(const std::filesystem::path& file, std::chrono::seconds timeout) {
  ChildProcess sim(
      TAVRO_CLIENT_BINARY,
      {"sim", file.string(), "--log", (Dir() / (file.stem().string() + ".jsonl")).string(), "--connect",
       "roomd=" + Loopback(roomdPort_) + ",backend=" + backendUrl_, "--content", (SourceDir() / "content").string()},
      Dir() / file.stem());
  const auto code = sim.WaitExit(timeout);
  if (!code) {
    // Ends the program before its output is read, so the message holds all it wrote.
    sim.Kill();
    throw std::runtime_error("tavro sim " + file.filename().string() + " did not end in time: " + sim.Stdout());
  }
  return *code;
}

std::string LobbyStack::PlayerId(const std::string& user) const {
  httplib::Client backend(backendUrl_);
  // Works for players registered under the password rule that BotProcess uses.
  const Json body{{"username", user}, {"password", user + "-password"}};
  const auto answer = backend.Post("/v1/sessions", body.dump(), "application/json");
  if (!answer || answer->status != 200) throw std::runtime_error("cannot sign in as " + user);
  return Json::parse(answer->body).at("playerId").get<std::string>();
}

std::string LobbyStack::Admin(const std::vector<std::string>& args) {
  std::vector<std::string> arguments{"admin"};
  arguments.insert(arguments.end(), args.begin(), args.end());
  arguments.insert(arguments.end(), {"--db", "sqlite:" + (Dir() / "backend.sqlite").string()});
  // The first argument names the output files, so args must not be empty, and a second call with
  // the same first word overwrites the output of the earlier one.
  ChildProcess admin(TAVRO_BACKEND_BINARY, arguments, Dir() / ("admin-" + args.front()));
  const auto code = admin.WaitExit(20s);
  // An empty code, meaning no exit within 20 s, also differs from 0 and is reported as a failure.
  if (code != 0) throw std::runtime_error("tavro-backend admin " + args.front() + " failed: " + admin.Stderr());
  return admin.Stdout();
}

}  // namespace tavro::lobby_test
