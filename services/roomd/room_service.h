#pragma once

#include "protocol/messages.h"
#include "services/roomd/room.h"
#include "services/roomd/settings.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tavro::roomd {

// Where the service's output goes: the transport that carries it.
class PeerSink {
 public:
  virtual ~PeerSink() = default;
  virtual void Send(PeerId peer, protocol::Channel channel, const protocol::Packet& packet) = 0;
  // The service is done with this peer; the transport closes the connection
  // after what was already sent to it.
  virtual void Close(PeerId peer) = 0;
};

// Why a connection ended.
enum class CloseCause : std::uint8_t {
  ClientLeft,         // the client said goodbye
  Lost,               // the link went silent and timed out
  Faults,             // too many dropped messages
  ProtocolViolation,  // spoke before introducing itself
  TicketRefused,
  VersionRefused,
  DuplicateSession,  // the same user connected again; the newer connection stays
  HelloTimeout,      // did not introduce itself in time
  Shutdown,          // the service is stopping
};
inline constexpr std::size_t kCloseCauses = 9;

// The cause as it appears in log lines and metric labels.
const char* CauseName(CloseCause cause);

// What the service received, sent, dropped and closed, and why.
struct RoomServiceStats {
  std::uint64_t messagesIn = 0;   // every message a connection sent, dropped ones included
  std::uint64_t messagesOut = 0;  // one per receiver

  std::uint64_t oversized = 0;
  std::uint64_t malformed = 0;
  std::uint64_t overRate = 0;         // over the peer's token bucket
  std::uint64_t roomOverRate = 0;     // over the room's message budget, the heaviest senders first
  std::uint64_t overLimit = 0;        // would outgrow a property table or the buffer
  std::uint64_t voiceFramesIn = 0;    // voice frames within the voice budgets
  std::uint64_t voiceOverBudget = 0;  // voice frames over the peer's voice byte or frame budget
  std::uint64_t notMaster = 0;        // room property or flag writes from a player who is not the master
  std::uint64_t refusedTickets = 0;
  std::uint64_t refusedVersions = 0;  // too long, or one version too many
  std::uint64_t faultDisconnects = 0;
  std::array<std::uint64_t, kCloseCauses> closed{};  // ended connections, by CloseCause
};

// The room service, independent of any transport: lobby and room list, rooms
// with property tables, master client, calls, network objects and buffered
// events. A transport reports connections and messages and delivers what the
// service sends through its PeerSink; time only moves through Tick.
//
// The sender of everything passed on is the actor the service has on record
// for the connection, never what the message claims. Only the master writes
// the room's properties and flags; any member may write any player's table.
class RoomService {
 public:
  RoomService(RoomServiceSettings settings, PeerSink& sink);
  ~RoomService();
  RoomService(const RoomService&) = delete;
  RoomService& operator=(const RoomService&) = delete;

  // `address` is where the connection comes from, for the log.
  void OnConnect(PeerId peer, const std::string& address = {});
  void OnMessage(PeerId peer, protocol::Channel channel, std::span<const std::uint8_t> bytes);
  // The transport lost the connection: `cause` is ClientLeft or Lost.
  void OnDisconnect(PeerId peer, CloseCause cause = CloseCause::ClientLeft);
  // Says goodbye (ServerShutdown) to every connection and closes it; from
  // then on a new connection is closed the same way at once.
  void Shutdown();
  // Sets the service clock (seconds) and sends what is due: room-list deltas,
  // lobby statistics, closing of silent connections.
  void Tick(double now);

  double Now() const;
  const RoomServiceStats& Stats() const;
  const RoomServiceSettings& Settings() const;
  std::size_t PeerCount() const;
  // True once `peer` has introduced itself with a hello the service accepted.
  bool Introduced(PeerId peer) const;
  std::size_t RoomCount() const;
  // Application versions with at least one connection: one lobby each.
  std::size_t VersionCount() const;
  // User ids with a live connection.
  std::size_t SessionCount() const;
  // Connections that introduced themselves.
  std::size_t IntroducedCount() const;
  // Members of all rooms together.
  std::size_t PlayersInRooms() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::roomd
