/*
 * Runs the room service and its clients on one simulated network whose clock the caller drives.
 * AddClient hands out a factory that opens connections from a device's endpoint to the host and
 * notes the latest one, which Sever later cuts.
 */
#include "apps/tavro/sim/sim_room_service.h"

#include <stdexcept>

#include "platform/realtime/sim_client_transport.h"
#include "services/roomd/room_service.h"
#include "services/roomd/sim_host.h"

namespace tavro::sim {

SimRoomService::SimRoomService(std::uint32_t seed, protocol::LinkConditions link, roomd::RoomServiceSettings settings)
    : network_(seed, link) {
  host_ = std::make_unique<roomd::SimHost>(network_, network_.AddEndpoint("roomd"), std::move(settings));
}

// Defined here because the header only forward-declares SimHost, and unique_ptr needs the complete
// type to delete it.
SimRoomService::~SimRoomService() = default;

roomd::RoomService& SimRoomService::Service() { return host_->Service(); }

realtime::RealtimeClient::TransportFactory SimRoomService::AddClient(
    const std::string& device, const std::optional<protocol::LinkConditions>& link) {
  if (endpoints_.contains(device)) throw std::logic_error("device '" + device + "' joined the network twice");
  Endpoint& endpoint = endpoints_[device];
  endpoint.id = network_.AddEndpoint(device);
  if (link) network_.SetLink(endpoint.id, host_->Endpoint(), *link);
  // The captured reference stays valid as more devices join, since map insertion never moves
  // nodes, but the factory must not outlive this object.
  return [this, &endpoint] {
    auto transport = std::make_unique<realtime::SimClientTransport>(network_, endpoint.id, host_->Endpoint());
    endpoint.connection = transport->Connection();
    return transport;
  };
}

int SimRoomService::EndpointOf(const std::string& device) const {
  const auto it = endpoints_.find(device);
  if (it == endpoints_.end()) throw std::out_of_range("no client of device '" + device + "' on the network");
  return it->second.id;
}

void SimRoomService::Advance(double now) {
  network_.Advance(now);
  host_->Step(now);
}

bool SimRoomService::Sever(const std::string& device) {
  const auto it = endpoints_.find(device);
  if (it == endpoints_.end() || it->second.connection < 0) return false;
  network_.Sever(it->second.connection);
  // Forgetting the connection makes a second Sever return false until the factory opens another.
  it->second.connection = -1;
  return true;
}

}  // namespace tavro::sim
