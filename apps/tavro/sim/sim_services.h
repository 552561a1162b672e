#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/backend/backend_client.h"
#include "platform/realtime/realtime_client.h"
#include "protocol/sim_network.h"

namespace tavro::backend {
class ImageSource;
class Transport;
}  // namespace tavro::backend

namespace tavro::sim {

// The services a harness runs its devices against: both inside the process
// on a simulated network (EmbeddedServices) or running elsewhere
// (ConnectedServices).
class SimServices {
 public:
  virtual ~SimServices() = default;

  // How a new device named `device` reaches the room service; `link` gives
  // its link's conditions where the network is simulated.
  virtual realtime::RealtimeClient::TransportFactory RealtimeTransport(
      const std::string& device, const std::optional<protocol::LinkConditions>& link) = 0;
  virtual std::shared_ptr<backend::Transport> BackendTransport() = 0;
  // Where avatar pictures are downloaded from inside this process; none
  // downloads them over HTTP.
  virtual std::shared_ptr<backend::ImageSource> ImageSource() { return nullptr; }
  // Wall time of the run, unix seconds, as the backend and room service see it.
  virtual backend::BackendClient::Clock WallClock() const = 0;

  // Gives the player one instance of a catalogue item through the backend's
  // operator functions; std::runtime_error when these services cannot
  // (a backend elsewhere) or the backend refuses.
  virtual void GrantItem(const std::string& /*playerId*/, const std::string& itemId) {
    throw std::runtime_error("granting " + itemId + " needs the embedded backend (not available with --connect)");
  }
  // The same for an amount of a currency, booked with a ledger row.
  virtual void GrantCurrency(const std::string& /*playerId*/, const std::string& currency, int /*amount*/) {
    throw std::runtime_error("granting " + currency + " needs the embedded backend (not available with --connect)");
  }

  // Moves the services to `now` seconds of the run and lets them work.
  virtual void Advance(double now) = 0;
  // Cuts the device's connection as if its cable was pulled. False when the
  // services cannot (a real network) or the device has no connection.
  virtual bool Sever(const std::string& device) = 0;
  // The run must follow the wall clock (real networks) instead of stepping
  // as fast as it can.
  [[nodiscard]] virtual bool RealTime() const = 0;
};

}  // namespace tavro::sim
