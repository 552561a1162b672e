#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "apps/tavro/sim/embedded_backend_settings.h"
#include "apps/tavro/sim/sim_room_service.h"
#include "apps/tavro/sim/sim_services.h"

namespace tavro::roomd {
class PlayOutbox;
class PlayReporter;
}  // namespace tavro::roomd

namespace tavro::backendsvc {
class BackendService;
class ManualClock;
}  // namespace tavro::backendsvc

namespace tavro::sim {

struct EmbeddedServicesOptions {
  std::uint32_t seed = 1;               // drives the network's every draw
  protocol::LinkConditions link;        // of every device's link unless given per device
  std::filesystem::path serverContent;  // content/server, seeds the backend
  std::filesystem::path workDirectory;  // holds the backend's database; created, and removed with the services
  EmbeddedBackendSettings backend;
};

// The backend service on a SQLite file seeded from the server content, with
// a signing key pair generated for the run, and the room service on a
// simulated network verifying tickets with that key. The room service records
// the play it sees and delivers it to the backend with a service key of the
// run, so rewards are paid for recorded rounds only. Time is the run's: the
// wall clock both services read starts at a fixed instant and moves only with
// Advance, so a run is the same whenever it is made.
class EmbeddedServices final : public SimServices {
 public:
  // Fixed start of every run's wall clock: 2026-01-01T00:00:00Z.
  static constexpr std::int64_t kStartUnixMillis = 1'767'225'600'000;

  explicit EmbeddedServices(EmbeddedServicesOptions options);
  ~EmbeddedServices() override;
  EmbeddedServices(const EmbeddedServices&) = delete;
  EmbeddedServices& operator=(const EmbeddedServices&) = delete;

  realtime::RealtimeClient::TransportFactory RealtimeTransport(
      const std::string& device, const std::optional<protocol::LinkConditions>& link) override;
  std::shared_ptr<backend::Transport> BackendTransport() override { return backendTransport_; }
  std::shared_ptr<backend::ImageSource> ImageSource() override { return imageSource_; }
  backend::BackendClient::Clock WallClock() const override;
  void GrantItem(const std::string& playerId, const std::string& itemId) override;
  void GrantCurrency(const std::string& playerId, const std::string& currency, int amount) override;
  void Advance(double now) override;
  bool Sever(const std::string& device) override;
  [[nodiscard]] bool RealTime() const override { return false; }

  protocol::SimNetwork& Network() { return rooms_->Network(); }
  roomd::RoomService& RoomService() { return rooms_->Service(); }
  backendsvc::BackendService& Backend() { return *backend_; }

 private:
  EmbeddedServicesOptions options_;
  std::shared_ptr<backendsvc::ManualClock> clock_;
  std::shared_ptr<backendsvc::BackendService> backend_;
  std::shared_ptr<backend::Transport> backendTransport_;
  std::shared_ptr<backend::ImageSource> imageSource_;
  std::shared_ptr<roomd::PlayOutbox> outbox_;
  std::unique_ptr<roomd::PlayReporter> reporter_;
  std::unique_ptr<SimRoomService> rooms_;
};

}  // namespace tavro::sim
