/*
 * Builds the two ends the client tests need: a real backend service running in the test process
 * and a phone that talks to it. A TestBackend starts the service on a temporary database, and a
 * Phone wires a device and its client to that service through a RecordingTransport, which counts
 * requests and can make some fail. Both ends read the same manual clock, so they agree on the
 * time. Tests then act inside Phone::Do and wait with StepUntil or Settle, which step the device
 * while they poll.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <thread>

#include "apps/tavro/sim/in_process_backend_transport.h"
#include "game/account/backend.h"
#include "platform/engine/localization/locale_table.h"
#include "platform/engine/localization/localization_store.h"
#include "platform/engine/work_queue.h"
#include "services/backend/embedded_backend.h"
#include "services/backend/http_types.h"
#include "services/backend/secrets.h"
#include "services/backend/server_content.h"

namespace tavro::test {

namespace fs = std::filesystem;

namespace {
// The service logs every request; tests only want its warnings.
const bool kQuietLog = [] {
  // Runs while globals are initialized, before the first test starts.
  spdlog::set_level(spdlog::level::warn);
  return true;
}();

// Used both to configure the service and to sign the play records sent to it; the two have to
// match for the records to be accepted.
const std::string kServiceKey = "backend-client-tests-service-key-0123456789";

// Posts one play record on the service channel, as the room service does.
void DeliverRecord(backendsvc::BackendService& service, nlohmann::json record, const std::string& game) {
  std::string id = backendsvc::RandomHexId(16);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  record["id"] = id;
  record["room"] = "Test room";
  record["game"] = game;
  backendsvc::HttpRequest request;
  request.method = "POST";
  request.path = "/service/v1/play-records";
  request.headers["Authorization"] = "Service " + kServiceKey;
  request.body = nlohmann::json{{"source", "tests"}, {"records", nlohmann::json::array({record})}}.dump();
  request.remoteAddress = "127.0.0.1";
  const backendsvc::HttpResponse response = service.Handle(request);
  const auto answer = nlohmann::json::parse(response.body);
  // A status of 200 is not enough, since the answer also says how many records were accepted.
  // Throwing stops a test whose setup did not take effect.
  if (response.status != 200 || answer.value("accepted", 0) != 1) {
    throw std::runtime_error("play record refused: " + response.body);
  }
}
}  // namespace

fs::path SourceDir() {
  // The environment variable goes first, so the tests can run against another source tree without
  // being rebuilt.
  const char* dir = std::getenv("TAVRO_SOURCE_DIR");
  return dir != nullptr ? fs::path(dir) : fs::path(TAVRO_SOURCE_DIR_FALLBACK);
}

TempDir::TempDir() {
  // The counter separates directories within one process, the random number those of different
  // processes.
  static std::atomic<int> counter{0};
  std::random_device random;
  path_ = fs::temp_directory_path() /
          ("tavro-backend-client-" + std::to_string(random()) + "-" + std::to_string(counter++));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

TestBackend::TestBackend() {
  // Starts at the present, so times the service issues look current.
  clock = std::make_shared<backendsvc::ManualClock>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  backendsvc::EmbeddedBackendOptions options;
  options.databaseFile = dir.path() / "backend.sqlite";
  options.contentDir = SourceDir() / "content" / "server";
  // Tests measure nothing about hashing: the cheapest argon2id libsodium allows.
  options.settings.hashCost.memoryBytes = 8192;
  options.settings.hashCost.passes = 1;
  options.settings.hashQueue = 256;
  options.settings.rateLimitPerSecond = 0;
  options.settings.serviceKey = kServiceKey;
  options.clock = clock;
  service = backendsvc::StartEmbeddedBackend(options);
}

void TestBackend::SetTitleData(const std::string& titleDataJson) {
  // Seeds the full set of documents with just the title data replaced, not that one document by
  // itself.
  backendsvc::ContentDocuments documents = backendsvc::ReadContentDirectory(SourceDir() / "content" / "server");
  documents["title_data"] = titleDataJson;
  service->Seed(documents);
}

void TestBackend::RecordRoundEnd(const std::string& playerId, const std::string& game) {
  DeliverRecord(*service, {{"kind", "round_end"}, {"round", 1}, {"players", {playerId}}, {"at_ms", clock->NowMillis()}},
                game);
}

// The span ends at the backend's present and reaches back from there: 60 seconds start 60000 ms
// before now.
void TestBackend::RecordPresence(const std::string& playerId, const std::string& game, std::int64_t seconds) {
  DeliverRecord(*service,
                {{"kind", "presence"},
                 {"player", playerId},
                 {"start_ms", clock->NowMillis() - seconds * 1000},
                 {"end_ms", clock->NowMillis()}},
                game);
}

// The lock covers the bookkeeping alone. Holding it during the inner send would make concurrent
// requests wait for each other.
backend::TransportResponse RecordingTransport::Send(const backend::TransportRequest& request) {
  bool fail = false;
  {
    std::lock_guard lock(mutex_);
    paths_.push_back(request.path);
    // The fragment may match the path, the query or a piece across the "?". The check for an empty
    // one is needed because every text contains the empty text, and all requests would fail.
    fail = !failFragment_.empty() && (request.path + "?" + request.query).find(failFragment_) != std::string::npos;
  }
  // Thrown after the path was recorded, so a failed request still counts as sent, but it is never
  // in flight.
  if (fail) throw backend::TransportError("test: " + request.path + " unreachable");
  ++inFlight_;
  // Lowers the count on every way out, including an exception from the inner transport.
  struct Done {
    std::atomic<int>& count;
    ~Done() { --count; }
  } done{inFlight_};
  return inner_->Send(request);
}

int RecordingTransport::Count(const std::string& path) const {
  std::lock_guard lock(mutex_);
  int count = 0;
  for (const auto& sent : paths_) count += sent == path ? 1 : 0;
  return count;
}

int RecordingTransport::Total() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(paths_.size());
}

void RecordingTransport::FailWhenContains(std::string fragment) {
  std::lock_guard lock(mutex_);
  failFragment_ = std::move(fragment);
}

Phone::Phone(TestBackend& backend, std::string name, fs::path dataDir, std::string systemLanguage,
             std::shared_ptr<backend::Transport> transport) {
  // Without a directory the phone owns a temporary one. A test that restarts a phone passes its
  // own, which survives the first phone.
  if (dataDir.empty()) {
    ownDir_ = std::make_unique<TempDir>();
    dataDir = ownDir_->path();
  }
  dataDir_ = dataDir;
  engine::DeviceOptions options;
  options.name = std::move(name);
  options.dataDirectory = dataDir_;
  options.systemLanguage = systemLanguage;
  device_ = std::make_unique<engine::Device>(options);

  static const auto table =
      std::make_shared<const engine::LocaleTable>(engine::LoadLocaleTable(SourceDir() / "content" / "locales"));
  device_->Emplace<engine::LocalizationStore>(table, systemLanguage);

  if (!transport) transport = std::make_shared<sim::InProcessBackendTransport>(backend.service);
  // The recorder wraps whichever transport is in use, so counting and failing work the same for
  // one supplied by the test.
  transport_ = std::make_shared<RecordingTransport>(std::move(transport));
  backend::BackendClient::Options clientOptions;
  // Copies the shared clock into the lambda, so the client does not depend on a reference to the
  // TestBackend for it.
  clientOptions.clock = [clock = backend.clock] { return clock->NowSeconds(); };
  game::Backend::Attach(*device_, transport_, clientOptions);
}

Phone::~Phone() = default;

backend::BackendClient& Phone::client() { return device_->Get<backend::BackendClient>(); }

void Phone::Step() { device_->Step(1.0 / 60.0); }

// The condition is checked before the first step, so one that already holds costs nothing. It runs
// inside the device's scope and may therefore use the static game calls. A timeout is recorded as
// a failure and the caller goes on.
void Phone::StepUntil(const std::function<bool()>& done, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      engine::Device::Scope scope(*device_);
      if (done()) return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << device_->name() << ": timed out waiting for " << what;
      return;
    }
    Step();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void Phone::Settle() {
  int quiet = 0;
  StepUntil(
      [&] {
        const bool idle = client().PendingRequests() == 0 && device_->workQueue().pending() == 0;
        // One idle look is not proof, as a continuation may send the next request. Any activity
        // sets the count back to zero, and five idle looks in a row are needed.
        quiet = idle ? quiet + 1 : 0;
        return quiet >= 5;
      },
      "the backend to go quiet");
}

void Phone::Do(const std::function<void()>& action) {
  engine::Device::Scope scope(*device_);
  action();
}

std::string UniqueName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  // Chosen once per process and always four digits, from 1000 to 9999, so names differ between
  // calls and rarely repeat between runs. With a run of 4821, the first call for "ann" gives
  // "ann48210".
  static const int run = static_cast<int>(std::random_device{}() % 9000) + 1000;
  return prefix + std::to_string(run) + std::to_string(counter++);
}

}  // namespace tavro::test
