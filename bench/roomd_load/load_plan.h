#pragma once

#include "protocol/session_ticket.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavro::roomd_load {

// What every simulated player does, and for how long.
struct Traffic {
  int clientsPerRoom = 10;
  double transformsPerSecond = 10;  // unreliable view state of the player's character
  double callsPerSecond = 5;        // reliable calls, alternately to all and to the others
  double propertySeconds = 2;       // interval between writes of the player's own properties
  double probesPerSecond = 2;       // timed round trips, through the service and through the echo alike
  double warmupSeconds = 2;
  double seconds = 10;
};

// One worker process's share of a run: whole rooms, so that each room's
// creator and joiners are driven by the same process.
struct WorkerPlan {
  std::string host;
  std::uint16_t port = 0;
  std::uint16_t echoPort = 0;
  std::string runTag;  // makes room and user names unique to the run
  int firstRoom = 0;
  int rooms = 0;
  Traffic traffic;
  // Connections this worker has open before they are in a room; the service
  // admits only a few unintroduced connections per address.
  int maxPendingConnects = 4;
  double connectTimeoutSeconds = 30;
  std::optional<protocol::TicketSecretKey> ticketKey;  // none: the service runs without ticket checks
  std::uint64_t seed = 1;
};

// What one worker saw inside the measured window.
struct WorkerFigures {
  int clients = 0;
  int inRooms = 0;
  int failed = 0;
  std::vector<std::string> failures;  // the first few reasons, for the report
  std::vector<double> serviceRoundTripsMs;
  std::vector<double> echoRoundTripsMs;
  std::uint64_t serviceProbesSent = 0;
  std::uint64_t echoProbesSent = 0;
  std::uint64_t messagesSent = 0;      // every message the clients sent to the service
  std::uint64_t messagesReceived = 0;  // every message the service delivered to the clients
  std::uint64_t bytesReceived = 0;     // UDP payload of every datagram from the service
  std::uint64_t datagramsReceived = 0;
  double windowSeconds = 0;
};

}  // namespace tavro::roomd_load
