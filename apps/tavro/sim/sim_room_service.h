#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/realtime/realtime_client.h"
#include "protocol/sim_network.h"
#include "services/roomd/settings.h"

namespace tavro::roomd {
class RoomService;
class SimHost;
}  // namespace tavro::roomd

namespace tavro::sim {

// The room service on a simulated network inside the process: the one way
// the harness and the realtime tests stand clients up against it. Every
// client gets its own endpoint, named after its device; time moves only with
// Advance.
class SimRoomService {
 public:
  SimRoomService(std::uint32_t seed, protocol::LinkConditions link, roomd::RoomServiceSettings settings);
  ~SimRoomService();
  SimRoomService(const SimRoomService&) = delete;
  SimRoomService& operator=(const SimRoomService&) = delete;

  // A new endpoint for the device's client and the way that client opens its
  // connections there; `link` replaces the network's default conditions on
  // it. Throws std::logic_error for a device name used before.
  realtime::RealtimeClient::TransportFactory AddClient(const std::string& device,
                                                       const std::optional<protocol::LinkConditions>& link = {});
  // The network endpoint of a device's client; throws std::out_of_range for an unknown device.
  [[nodiscard]] int EndpointOf(const std::string& device) const;

  // Delivers what the network holds up to `now` seconds, then lets the service work.
  void Advance(double now);
  // Cuts the device's latest connection as if its cable was pulled; false
  // when it has none.
  bool Sever(const std::string& device);

  protocol::SimNetwork& Network() { return network_; }
  roomd::RoomService& Service();

 private:
  struct Endpoint {
    int id = 0;
    int connection = -1;  // the latest connection its client opened
  };

  protocol::SimNetwork network_;
  std::unique_ptr<roomd::SimHost> host_;
  std::map<std::string, Endpoint> endpoints_;
};

}  // namespace tavro::sim
