#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend/backend_client.h"
#include "platform/backend/transport.h"
#include "platform/engine/device.h"
#include "services/backend/backend_service.h"
#include "services/backend/clock.h"

namespace tavro::test {

std::filesystem::path SourceDir();

// A fresh folder removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A real backend service on a temporary SQLite file with the shipped server
// content, cheap password hashing, no rate limits and a clock tests move.
struct TestBackend {
  TestBackend();
  // Replaces the title data (the other content stays as shipped).
  void SetTitleData(const std::string& titleDataJson);
  std::int64_t Now() const { return clock->NowSeconds(); }
  // Delivers what a room service would have seen, so that the backend pays
  // for it: the player present at a round end of `game` just now, or in a
  // room of `game` for the last `seconds`.
  void RecordRoundEnd(const std::string& playerId, const std::string& game);
  void RecordPresence(const std::string& playerId, const std::string& game, std::int64_t seconds);

  TempDir dir;
  std::shared_ptr<backendsvc::ManualClock> clock;
  std::shared_ptr<backendsvc::BackendService> service;
};

// Forwards to another transport and keeps what went through it.
class RecordingTransport : public backend::Transport {
 public:
  explicit RecordingTransport(std::shared_ptr<backend::Transport> inner) : inner_(std::move(inner)) {}

  backend::TransportResponse Send(const backend::TransportRequest& request) override;

  // Requests to exactly `path` sent so far.
  int Count(const std::string& path) const;
  int Total() const;
  int InFlight() const { return inFlight_; }
  // Makes every request whose path and query contain `fragment` fail as if
  // the service could not be reached.
  void FailWhenContains(std::string fragment);

 private:
  std::shared_ptr<backend::Transport> inner_;
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
  std::string failFragment_;
  std::atomic<int> inFlight_{0};
};

// A phone: a device with its own data folder, attached to the backend
// through a recording transport (in-process unless another is given).
class Phone {
 public:
  Phone(TestBackend& backend, std::string name, std::filesystem::path dataDir = {}, std::string systemLanguage = "en",
        std::shared_ptr<backend::Transport> transport = nullptr);
  ~Phone();

  engine::Device& device() { return *device_; }
  backend::BackendClient& client();
  RecordingTransport& transport() { return *transport_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }

  // One frame of 1/60 s.
  void Step();
  // Steps until `done` holds; fails the test after 10 s of wall time.
  void StepUntil(const std::function<bool()>& done, const char* what);
  // Steps until no request is in flight and no continuation is pending.
  void Settle();
  // Runs `action` with this device current.
  void Do(const std::function<void()>& action);

 private:
  std::unique_ptr<TempDir> ownDir_;
  std::filesystem::path dataDir_;
  std::shared_ptr<RecordingTransport> transport_;
  std::unique_ptr<engine::Device> device_;
};

// A user name unique within the test run.
std::string UniqueName(const std::string& prefix);

}  // namespace tavro::test
