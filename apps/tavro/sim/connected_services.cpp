/*
 * Reaches services that already run elsewhere. Parse turns the command-line text into addresses
 * and insists on both services; the constructor then builds one HTTP transport that is shared by
 * the callers of BackendTransport. For the room service each call of the returned factory makes a
 * new ENet transport.
 */
#include "apps/tavro/sim/connected_services.h"

#include <chrono>
#include <stdexcept>

#include "platform/backend/http_transport.h"
#include "platform/realtime/enet_client_transport.h"
#include "protocol/host_port.h"

namespace tavro::sim {

ConnectTargets ConnectTargets::Parse(const std::string& text) {
  ConnectTargets targets;
  bool haveRoomd = false;
  std::size_t start = 0;
  // The end position counts too, so an empty text or a trailing comma still yields an empty item,
  // which fails for want of '='. "roomd=h:1," has length 10 and its second item starts at 10.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // The first '=' splits the item, so a URL may contain more of them. A name given twice keeps
    // its last value.
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) {
      throw std::invalid_argument("--connect: \"" + item + "\" is not NAME=ADDRESS (roomd=HOST:PORT,backend=URL)");
    }
    const std::string name = item.substr(0, eq);
    const std::string value = item.substr(eq + 1);
    if (name == "roomd") {
      const auto [host, port] = protocol::ParseHostPort(value);
      targets.roomdHost = host;
      targets.roomdPort = port;
      haveRoomd = true;
    } else if (name == "backend") {
      if (value.empty()) throw std::invalid_argument("--connect: backend= needs a URL");
      targets.backendUrl = value;
    } else {
      throw std::invalid_argument("--connect: unknown service \"" + name + "\" (roomd, backend)");
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The room service trusts only tickets of its own backend, so the two come together.
  if (!haveRoomd || targets.backendUrl.empty()) {
    throw std::invalid_argument("--connect needs both services: roomd=HOST:PORT,backend=URL");
  }
  return targets;
}

// The URL is read from targets_, since the parameter has been moved from; this needs targets_
// declared before backend_.
ConnectedServices::ConnectedServices(ConnectTargets targets)
    : targets_(std::move(targets)), backend_(std::make_shared<backend::HttpTransport>(targets_.backendUrl)) {}

realtime::RealtimeClient::TransportFactory ConnectedServices::RealtimeTransport(
    const std::string&, const std::optional<protocol::LinkConditions>&) {
  // Host and port are copied into the factory, so it does not depend on this object's lifetime.
  // The device name and link conditions are ignored.
  return [host = targets_.roomdHost, port = targets_.roomdPort] {
    return std::make_unique<realtime::EnetClientTransport>(host, port);
  };
}

backend::BackendClient::Clock ConnectedServices::WallClock() const {
  return [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
}

}  // namespace tavro::sim
