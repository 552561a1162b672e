/*
 * Plays a short two-device scenario over real loopback connections to a backend and a room service
 * that run on threads of the test process. The services start first and hand out their addresses,
 * the scenario runs against them twice, and they are torn down last. The backend's database lasts
 * through both runs, so the first run creates the accounts and the second signs in to them. A
 * separate test checks how the text naming the two services is parsed.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "apps/tavro/sim/scenario.h"
#include "apps/tavro/sim/scenario_runner.h"
#include "services/backend/backend_service.h"
#include "services/backend/embedded_backend.h"
#include "services/backend/http_server.h"
#include "services/roomd/enet_host.h"
#include "tests/sim/sim_test_support.h"

namespace tavro::sim {
namespace {

using support::SourceDir;

// A tavro-backend over HTTP and a tavro-roomd over ENet on loopback, each on
// a port of its own choosing, served from threads of this process.
class RunningServices {
 public:
  // The random suffix keeps test processes that run at the same time out of each other's database.
  RunningServices()
      : dir_(std::filesystem::temp_directory_path() /
             ("tavro-sim-connected-" + std::to_string(std::random_device{}()))) {
    backendsvc::EmbeddedBackendOptions options;
    options.databaseFile = dir_ / "backend.sqlite";
    options.contentDir = SourceDir() / "content" / "server";
    // Little memory and a single pass keep each hash cheap, so sign-ins take up little of the
    // scenario's short time limits.
    options.settings.hashCost.memoryBytes = 8192;
    options.settings.hashCost.passes = 1;
    options.settings.rateLimitPerSecond = 0;
    // Must come before the backend starts: SQLite creates a missing database file but not its
    // directory.
    std::filesystem::create_directories(dir_);
    backend_ = backendsvc::StartEmbeddedBackend(options);
    http_ = std::make_unique<backendsvc::HttpServer>(*backend_, backendsvc::HttpServerOptions{"127.0.0.1", 0, 8});
    // Binding happens here and not on the thread, so the port is known before Targets() can be
    // asked for it.
    httpPort_ = http_->Bind();
    httpThread_ = std::thread([this] { http_->Run(); });

    roomd::RoomServiceSettings settings;
    // The key comes from the running backend, which is why the backend has to start before the
    // room service.
    settings.ticketKey = backend_->publicKey();
    roomd_ = std::make_unique<roomd::EnetHost>("127.0.0.1", 0, settings);
    roomdThread_ = std::thread([this] { roomd_->Run(stop_); });
  }

  // Both loops are told to stop and their threads joined before the objects they use are
  // destroyed. The HTTP server goes before the backend it refers to, and the directory goes last,
  // when the database is no longer in use.
  ~RunningServices() {
    stop_ = true;
    roomdThread_.join();
    http_->Stop();
    httpThread_.join();
    roomd_.reset();
    http_.reset();
    backend_.reset();
    // With an error code remove_all reports a failure instead of throwing, which in a destructor
    // would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  ConnectTargets Targets() const {
    return ConnectTargets{"127.0.0.1", roomd_->Port(), "http://127.0.0.1:" + std::to_string(httpPort_)};
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<backendsvc::BackendService> backend_;
  std::unique_ptr<backendsvc::HttpServer> http_;
  int httpPort_ = 0;
  std::thread httpThread_;
  std::unique_ptr<roomd::EnetHost> roomd_;
  // Atomic because the destructor sets it while the room service's thread reads it.
  std::atomic<bool> stop_{false};
  std::thread roomdThread_;
};

TEST(ConnectedServices, AScenarioPlaysAgainstRunningServicesAndSignsInAgainOnTheNextRun) {
  spdlog::set_level(spdlog::level::warn);
  const game::OperationRegistry& operations = support::Operations();
  RunningServices services;
  RunOptions options;
  options.contentRoot = SourceDir() / "content";
  options.connect = services.Targets();
  // The room name is pasted into the JSON unescaped, so it must hold no quotes or backslashes. B
  // joins 0.2 s after A creates the room, and each expectation then has 2.5 s to come true. "id:A"
  // stands for A's account id, which is not known in advance.
  const auto scenario = [&](const std::string& room) {
    return ParseScenario(R"({"devices": ["A", "B"], "steps": [
        {"at": 0, "dev": "A", "do": "create", "room": ")" +
                             room + R"(", "mode": "Murder", "map": "House"},
        {"at": 0.2, "dev": "B", "do": "join", "room": ")" +
                             room + R"("},
        {"at": 0.2, "expect": {"dev": "B", "player_prop": {"of": "A", "key": "PlayFabId"}, "eq": "id:A", "within": 2.5}},
        {"at": 0.2, "expect": {"dev": "A", "log": {"ev": "player", "event": "entered", "of": "B"}, "within": 2.5}}
      ]})",
                         "connected.json", operations);
  };
  const RunReport first = RunScenario(scenario("R1"), operations, options);
  for (const auto& failure : first.failures) ADD_FAILURE() << failure;
  // The wall clock paces a run against a real network.
  EXPECT_GE(first.wallSeconds, first.simulatedSeconds * 0.9);

  // The accounts exist now: the devices sign in with them instead. (A room of
  // its own: the service may still hold the first run's players until their
  // connections time out.)
  const RunReport second = RunScenario(scenario("R2"), operations, options);
  for (const auto& failure : second.failures) ADD_FAILURE() << failure;
}

TEST(ConnectTargetsText, NeedsBothServices) {
  const ConnectTargets targets = ConnectTargets::Parse("roomd=127.0.0.1:5055,backend=http://127.0.0.1:8080");
  EXPECT_EQ(targets.roomdHost, "127.0.0.1");
  EXPECT_EQ(targets.roomdPort, 5055);
  EXPECT_EQ(targets.backendUrl, "http://127.0.0.1:8080");
  // In turn: no backend, no roomd, a roomd without a port, an unknown name, and an entry without a
  // value.
  for (const char* bad : {"roomd=127.0.0.1:5055", "backend=http://x", "roomd=nohost,backend=http://x",
                          "roomd=127.0.0.1:5055,backend=http://x,voice=y", "roomd"}) {
    EXPECT_THROW(ConnectTargets::Parse(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace tavro::sim
