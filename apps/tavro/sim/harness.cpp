/*
 * Runs the devices and services of a simulation on one frame counter, from which the run's time is
 * derived. The constructor picks connected or embedded services, AddDevice adds devices as the run
 * goes on, and Step moves the services first and then each device. Devices hold a reference to the
 * harness and use its services, so they are destroyed before them.
 */
#include "apps/tavro/sim/harness.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "apps/tavro/sim/embedded_services.h"
#include "apps/tavro/sim/sim_device.h"
#include "game/launcher/device_setup.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/device.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::sim {
namespace {

// Content is read once per process and shared read-only by every harness.
std::shared_ptr<const engine::LoadedContent> SharedContent(const std::filesystem::path& root) {
  // The lock is held through the load, so a second thread asking for the same folder waits for the
  // first load instead of starting its own. If loading throws, the slot stays empty and the next
  // call tries again.
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::shared_ptr<const engine::LoadedContent>> loaded;
  std::lock_guard lock(mutex);
  // The canonical path makes different spellings of one folder, such as "content" and "./content",
  // share an entry.
  const auto key = std::filesystem::weakly_canonical(root);
  auto& slot = loaded[key];
  if (!slot) slot = game::LoadGameContent(root);
  return slot;
}

// The process id keeps parallel processes apart and the counter keeps harnesses within one process
// apart. This only makes the name; it does not create the folder.
std::filesystem::path NewWorkDirectory() {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         ("tavro-sim-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Harness::Harness(HarnessOptions options)
    : options_(std::move(options)), content_(SharedContent(options_.contentRoot)), workDirectory_{NewWorkDirectory()} {
  // Written as a negated comparison so that NaN is rejected too.
  if (!(options_.dt > 0.0) || options_.dt > 1.0) {
    throw std::invalid_argument("harness: dt must be above 0 and at most 1 s, got " + std::to_string(options_.dt));
  }
  if (options_.connect) {
    if (!options_.backend.Empty()) {
      throw std::invalid_argument("harness: backend settings apply to the embedded backend only, not to --connect");
    }
    services_ = std::make_unique<ConnectedServices>(*options_.connect);
  } else {
    EmbeddedServicesOptions embedded;
    embedded.seed = options_.seed;
    embedded.link = options_.link;
    embedded.serverContent = options_.contentRoot / "server";
    embedded.workDirectory = workDirectory_.path / "services";
    embedded.backend = options_.backend;
    services_ = std::make_unique<EmbeddedServices>(std::move(embedded));
  }
  // Taken last, so the time spent starting the services does not count against the first frames.
  wallStart_ = WallSeconds();
}

Harness::~Harness() {
  // Each device's objects go while it is current, before the services they talk to.
  while (!devices_.empty()) devices_.pop_back();
  services_.reset();
}

Harness::WorkDirectory::~WorkDirectory() {
  // The error code form keeps a failed removal from throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

SimDevice& Harness::AddDevice(const std::string& name, std::uint32_t slot,
                              const std::optional<std::filesystem::path>& dataDirectory) {
  if (Find(name) != nullptr) throw std::logic_error("device '" + name + "' joined twice");
  // For run seed 1, slots 0 and 1 give 7919 and 7920. Slots below 7919 never collide between
  // neighbouring run seeds; the unsigned arithmetic wraps for large seeds.
  const std::uint32_t seed = options_.seed * 7919u + slot;
  devices_.push_back(
      std::make_unique<SimDevice>(*this, name, seed, dataDirectory.value_or(workDirectory_.path / "devices" / name)));
  return *devices_.back();
}

SimDevice* Harness::Find(const std::string& name) const {
  for (const auto& device : devices_) {
    if (device->Name() == name) return device.get();
  }
  return nullptr;
}

SimDevice& Harness::Get(const std::string& name) const {
  if (SimDevice* device = Find(name)) return *device;
  throw std::out_of_range("device '" + name + "' has not joined the run");
}

void Harness::Step() {
  // The counter moves first, so services and devices in the first step already see a time of one
  // dt, not 0.
  ++frame_;
  services_->Advance(Now());
  for (const auto& device : devices_) device->Step(options_.dt);
  if (services_->RealTime()) {
    // The deadline is counted from the start of the run, not from the previous frame, so a slow
    // frame is made up by shorter waits afterwards and the delay does not add up.
    const double due = wallStart_ + Now();
    const double wait = due - WallSeconds();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
}

void Harness::RunFor(double seconds) {
  // Rounds to the nearest frame, as the division can land just below a whole number. At 60 frames
  // a second, 0.02 s is 1.2 frames and runs one; less than half a frame runs none.
  const auto frames = static_cast<std::int64_t>(seconds / options_.dt + 0.5);
  for (std::int64_t i = 0; i < frames; ++i) Step();
}

std::optional<std::string> Harness::DeviceOf(const SimDevice& observer, const realtime::Player& player) const {
  const std::string room = observer.RoomName();
  // Without this check, devices outside any room would match one another by their equal, empty
  // room names.
  if (!room.empty()) {
    for (const auto& device : devices_) {
      if (device->Actor() == player.actorNumber && device->RoomName() == room) return device->Name();
    }
  }
  for (const auto& device : devices_) {
    if (!player.nickName.empty() && device->Realtime().NickName() == player.nickName) return device->Name();
  }
  return std::nullopt;
}

}  // namespace tavro::sim
