#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/tavro/sim/connected_services.h"
#include "apps/tavro/sim/embedded_backend_settings.h"
#include "apps/tavro/sim/event_log.h"
#include "protocol/sim_network.h"

namespace tavro::engine {
class LoadedContent;
}
namespace tavro::game {
struct MatchContent;
}
namespace tavro::realtime {
struct Player;
}

namespace tavro::sim {

class SimDevice;
class SimServices;

struct HarnessOptions {
  std::uint32_t seed = 1;                                 // drives every random draw of the run
  double dt = 1.0 / 60.0;                                 // fixed step of every device
  protocol::LinkConditions link;                          // every device's link to the room service...
  std::map<std::string, protocol::LinkConditions> links;  // ...unless given here by device name
  std::filesystem::path contentRoot = "content";
  std::optional<ConnectTargets> connect;  // running services instead of embedded ones
  EmbeddedBackendSettings backend;        // the embedded backend's settings a run changes
  double backendTimeoutSeconds = 30.0;    // wall time a device waits for the backend's answers
  // Mode records and main settings in place of the loaded ones (tests that edit them).
  std::shared_ptr<const game::MatchContent> matchContent;
  bool advertPanel = false;  // adverts on a panel of each device's widget tree instead of the simulator
  std::map<std::string, std::string> systemLanguages;  // by device name; the others are in English
};

// N devices and the services, stepped in lockstep with a fixed dt: each frame
// moves the services to the frame's time (network deliveries, room service,
// the wall clock they read), then steps every device in the order they
// joined. A device waits before its step until the backend has answered
// everything it asked, so answers arrive at the same frame in every run. One
// seed drives the network and every device's random generator, so the same
// seed and the same actions give the same event log.
class Harness {
 public:
  explicit Harness(HarnessOptions options);
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // A new device joining now. `slot` (its place in the scenario's device
  // list) picks its random seed, so the seed does not depend on join order.
  // Its preference file lives in `dataDirectory`, by default in a folder of
  // the run's own.
  SimDevice& AddDevice(const std::string& name, std::uint32_t slot,
                       const std::optional<std::filesystem::path>& dataDirectory = std::nullopt);
  [[nodiscard]] SimDevice* Find(const std::string& name) const;
  // Throws std::out_of_range for a device that has not joined.
  [[nodiscard]] SimDevice& Get(const std::string& name) const;
  [[nodiscard]] const std::vector<std::unique_ptr<SimDevice>>& Devices() const { return devices_; }

  // One frame.
  void Step();
  void RunFor(double seconds);

  [[nodiscard]] double Now() const { return static_cast<double>(frame_) * options_.dt; }
  [[nodiscard]] std::int64_t Frame() const { return frame_; }
  [[nodiscard]] const HarnessOptions& Options() const { return options_; }
  [[nodiscard]] EventLog& Log() { return log_; }
  [[nodiscard]] const EventLog& Log() const { return log_; }
  [[nodiscard]] SimServices& Services() { return *services_; }
  [[nodiscard]] const engine::LoadedContent& Content() const { return *content_; }

  // The device behind a player that `observer` sees in its room: the device
  // in the same room with that actor number, else the device whose nick name
  // is the player's. None for a player of no device of this run.
  [[nodiscard]] std::optional<std::string> DeviceOf(const SimDevice& observer, const realtime::Player& player) const;

 private:
  // A folder of the run's own, removed with the harness, also when building it fails halfway.
  struct WorkDirectory {
    std::filesystem::path path;
    ~WorkDirectory();
  };

  HarnessOptions options_;
  std::shared_ptr<const engine::LoadedContent> content_;
  WorkDirectory workDirectory_;
  std::unique_ptr<SimServices> services_;
  std::vector<std::unique_ptr<SimDevice>> devices_;
  EventLog log_;
  std::int64_t frame_ = 0;
  double wallStart_ = 0.0;
};

}  // namespace tavro::sim
