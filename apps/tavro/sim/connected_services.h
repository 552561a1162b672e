#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "apps/tavro/sim/sim_services.h"

namespace tavro::sim {

// Where running services are: "roomd=HOST:PORT,backend=URL".
struct ConnectTargets {
  std::string roomdHost;
  std::uint16_t roomdPort = 0;
  std::string backendUrl;

  // Throws std::invalid_argument naming what is wrong with the text.
  static ConnectTargets Parse(const std::string& text);
};

// A running tavro-roomd over ENet and a running tavro-backend over HTTP. The
// run follows the wall clock; the network is real, so links cannot be shaped
// or cut from here.
class ConnectedServices final : public SimServices {
 public:
  explicit ConnectedServices(ConnectTargets targets);

  realtime::RealtimeClient::TransportFactory RealtimeTransport(
      const std::string& device, const std::optional<protocol::LinkConditions>& link) override;
  std::shared_ptr<backend::Transport> BackendTransport() override { return backend_; }
  backend::BackendClient::Clock WallClock() const override;
  void Advance(double) override {}
  bool Sever(const std::string&) override { return false; }
  [[nodiscard]] bool RealTime() const override { return true; }

 private:
  ConnectTargets targets_;
  std::shared_ptr<backend::Transport> backend_;
};

}  // namespace tavro::sim
