/*
 * Runs a real backend and a real room server as child processes for one test, with an HTTP relay
 * between them that can pass, refuse or lose play-record batches. The constructor's order matters:
 * the backend must answer before its session key can be saved, the gate needs the backend's
 * address, and roomd's command line names both the key file and the gate. Ports are kept across
 * restarts, so addresses already handed out stay good.
 */
#include "tests/play_rewards_processes/play_stack.h"

#include <csignal>
#include <fstream>
#include <regex>
#include <stdexcept>

#include <httplib.h>

#include "tests/roomd/free_udp_port.h"

namespace tavro::play_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

RecordGate::RecordGate(std::string backendUrl)
    : backendUrl_(std::move(backendUrl)), server_(std::make_unique<httplib::Server>()) {
  server_->Post("/service/v1/play-records", [this](const httplib::Request& request, httplib::Response& response) {
    // Read once per request, so a Set() while a batch is under way takes effect from the next one.
    const Mode mode = mode_.load();
    if (mode != Mode::Closed) {
      httplib::Client backend(backendUrl_);
      backend.set_connection_timeout(2);
      const httplib::Headers headers{{"Authorization", request.get_header_value("Authorization")}};
      const auto answer = backend.Post(request.path, headers, request.body, "application/json");
      if (answer) {
        // Any HTTP answer counts, an error status too; only a failed exchange leaves the counter
        // alone.
        ++passed_;
        if (mode == Mode::Open) {
          response.status = answer->status;
          response.set_content(answer->body, "application/json");
          return;
        }
      }
    }
    // Reached when the gate is closed, when the answer is to be lost, and when the backend did not
    // answer.
    response.status = 503;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the record gate found no port");
  // The socket listens from the bind on, so no request is lost before the loop runs.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

RecordGate::~RecordGate() {
  // stop() ends the loop the thread runs; join() before it would wait forever.
  server_->stop();
  thread_.join();
}

std::string RecordGate::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

PlayStack::PlayStack(const std::string& name) : folder_("tavro-" + name) {
  // Both services get this path on their command lines, so the file has to exist before the first
  // of them starts.
  std::ofstream(Dir() / "service.key") << "play-records-test-key-0123456789abcdef\n";
  StartBackend();
  httplib::Client backend(backendUrl_);
  const auto key = backend.Get("/v1/keys/session");
  if (!key || key->status != 200) throw std::runtime_error("tavro-backend did not give its session key");
  std::ofstream(Dir() / "session.pub") << Json::parse(key->body).at("publicKey").get<std::string>() << "\n";
  gate_ = std::make_unique<RecordGate>(backendUrl_);
  roomdPort_ = realtime::roomd_test::FreeUdpPort();
  StartRoomd();
}

// Members go in reverse order of declaration: bots, roomd, the gate, the backend, then the folder
// they all keep files in.
PlayStack::~PlayStack() = default;

std::vector<std::string> PlayStack::BackendArguments(const std::string& listen) {
  std::vector<std::string> arguments = lobby_test::TestBackendArguments(listen, Dir());
  arguments.insert(arguments.end(), {"--service-key-file", (Dir() / "service.key").string()});
  return arguments;
}

void PlayStack::StartBackend() {
  backend_.reset();
  const std::string listen = "127.0.0.1:" + std::to_string(backendPort_);
  backend_ = std::make_unique<lobby_test::ChildProcess>(TAVRO_BACKEND_BINARY, BackendArguments(listen),
                                                        Dir() / ("backend-" + std::to_string(++backendStarts_)));
  const auto port = backend_->WaitForStdout(std::regex(R"(listening on [^\s]+:(\d+))"), 20s);
  if (!port) throw std::runtime_error("tavro-backend did not start: " + backend_->Stderr());
  backendPort_ = static_cast<std::uint16_t>(std::stoi(*port));
  backendUrl_ = "http://127.0.0.1:" + *port;
}

void PlayStack::KillBackend() { backend_->Kill(); }

void PlayStack::StartRoomd() {
  roomd_.reset();
  roomd_ = std::make_unique<lobby_test::ChildProcess>(
      TAVRO_ROOMD_BINARY,
      std::vector<std::string>{"--listen", "127.0.0.1:" + std::to_string(roomdPort_), "--backend-key",
                               (Dir() / "session.pub").string(), "--backend", gate_->Url(), "--service-key-file",
                               (Dir() / "service.key").string(), "--outbox", (Dir() / "outbox.sqlite").string(),
                               "--node-id", "roomd-test", "--log-level", "info"},
      Dir() / ("roomd-" + std::to_string(++roomdStarts_)));
  if (!roomd_->WaitForStdout(std::regex("listening on"), 20s)) {
    throw std::runtime_error("tavro-roomd did not start: " + roomd_->Stderr());
  }
}

void PlayStack::KillRoomd() { roomd_->Kill(); }

BotProcess& PlayStack::StartBot(const BotOptions& options) {
  // The vector holds pointers, so references returned earlier survive its growth.
  bots_.push_back(std::make_unique<BotProcess>(Dir(), backendUrl_, roomdPort_, options));
  return *bots_.back();
}

std::string PlayStack::PlayerId(const std::string& user) const {
  httplib::Client backend(backendUrl_);
  const Json body{{"username", user}, {"password", user + "-password"}};
  const auto answer = backend.Post("/v1/sessions", body.dump(), "application/json");
  if (!answer || answer->status != 200) throw std::runtime_error("cannot sign in as " + user);
  return Json::parse(answer->body).at("playerId").get<std::string>();
}

std::string PlayStack::AdminRounds(const std::string& playerId) const {
  // Reads the database file through a process of its own, not through the running server.
  lobby_test::ChildProcess admin(
      TAVRO_BACKEND_BINARY,
      {"admin", "rounds", "--db", "sqlite:" + (Dir() / "backend.sqlite").string(), "--player", playerId},
      Dir() / "admin");
  const auto code = admin.WaitExit(20s);
  if (code != 0) throw std::runtime_error("tavro-backend admin rounds failed: " + admin.Stderr());
  return admin.Stdout();
}

}  // namespace tavro::play_test
