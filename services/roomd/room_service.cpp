/*
 * Runs the connections, lobbies and rooms of a relay. Incoming bytes are charged to the
 * connection's budgets, decoded and dispatched to a Handle overload, which changes the state and
 * sends packets through the sink. Tick moves the one clock that rates, timeouts and time stamps
 * share, and sends out the lobby changes gathered since the last flush. Kicking a peer destroys
 * its entry, so a false return from Fault or a handler means the peer reference is dead. Nothing
 * here locks, and all messages are decoded into one shared object, so calls must not overlap.
 */
#include "services/roomd/room_service.h"

#include "protocol/codec.h"
#include "protocol/packet_pool.h"
#include "services/roomd/client_text.h"
#include "services/roomd/play_recorder.h"
#include "services/roomd/private_message_relay.h"
#include "services/roomd/token_bucket.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace tavro::roomd {

using namespace protocol;

namespace {

// Default wall clock in whole seconds. It serves ticket checks only; rates and timeouts use the
// clock set by Tick.
std::int64_t SystemUnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t SystemUnixMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A sender stamps calls and object states with its own estimate of the service
// clock; the service keeps that estimate honest to within this many seconds.
constexpr double kMaxSendTimeSkew = 1.0;

// If an actor had 1000 ids, actor 2 would own 2001 to 2999. The multiple itself, 2000, belongs to
// nobody, and ids below 1000 are the scene's.
bool OwnsViewId(int actor, int viewId) { return viewId / kViewIdsPerActor == actor && viewId % kViewIdsPerActor != 0; }

const char* ErrorName(ErrorCode code) {
  // There is no default case, so a compiler can warn when an enumerator is missing here. A value
  // outside the enum falls through to the last return.
  switch (code) {
    case ErrorCode::Ok: return "Ok";
    case ErrorCode::InvalidOperation: return "InvalidOperation";
    case ErrorCode::GameDoesNotExist: return "GameDoesNotExist";
    case ErrorCode::GameClosed: return "GameClosed";
    case ErrorCode::GameFull: return "GameFull";
    case ErrorCode::GameIdAlreadyExists: return "GameIdAlreadyExists";
    case ErrorCode::InvalidRoomName: return "InvalidRoomName";
    case ErrorCode::WrongPassword: return "WrongPassword";
  }
  return "Unknown";
}

const char* ReasonName(CloseReason reason) {
  switch (reason) {
    case CloseReason::InvalidTicket: return "InvalidTicket";
    case CloseReason::ProtocolViolation: return "ProtocolViolation";
    case CloseReason::TooManyFaults: return "TooManyFaults";
    case CloseReason::ServerShutdown: return "ServerShutdown";
    case CloseReason::VersionRefused: return "VersionRefused";
    case CloseReason::DuplicateSession: return "DuplicateSession";
  }
  return "Unknown";
}

const char* OperationName(Operation operation) {
  return operation == Operation::CreateRoom ? "CreateRoom" : "JoinRoom";
}

}  // namespace

const char* CauseName(CloseCause cause) {
  switch (cause) {
    case CloseCause::ClientLeft: return "client_left";
    case CloseCause::Lost: return "lost";
    case CloseCause::Faults: return "faults";
    case CloseCause::ProtocolViolation: return "protocol_violation";
    case CloseCause::TicketRefused: return "ticket_refused";
    case CloseCause::VersionRefused: return "version_refused";
    case CloseCause::DuplicateSession: return "duplicate_session";
    case CloseCause::HelloTimeout: return "hello_timeout";
    case CloseCause::Shutdown: return "shutdown";
  }
  return "unknown";
}

struct RoomService::Impl {
  struct Peer {
    // Each bucket gets the same setting as rate and as burst, so a connection can spend about one
    // second's worth at once.
    Peer(PeerId peerId, std::string from, double now, const RoomServiceSettings& s)
        : id(peerId),
          address(std::move(from)),
          connectedAt(now),
          messages(s.peerMessagesPerSecond, s.peerMessagesPerSecond),
          bytes(s.peerBytesPerSecond, s.peerBytesPerSecond),
          voiceBytes(s.peerVoiceBytesPerSecond, s.peerVoiceBytesPerSecond),
          voiceFrames(s.peerVoiceFramesPerSecond, s.peerVoiceFramesPerSecond),
          faultWindowStart(now) {}

    PeerId id = 0;
    std::string address;
    bool introduced = false;
    double connectedAt = 0;
    std::string nickName;
    std::string userId;
    std::string playerId;  // the backend account; kept on the service side only
    std::string version;
    bool inLobby = false;
    // Points into the rooms map without owning the room. LeaveCurrentRoom clears it before the
    // room can be erased; it is null, with actor 0, while the peer is in no room.
    Room* room = nullptr;
    int actor = 0;
    TokenBucket messages;
    TokenBucket bytes;
    TokenBucket voiceBytes;
    TokenBucket voiceFrames;
    int faults = 0;
    double faultWindowStart = 0;
  };

  struct Lobby {
    std::size_t peers = 0;  // introduced connections of this version, in the lobby or not
    std::set<PeerId> members;
    // A set, so a room that changes many times between two flushes yields one entry in the update.
    std::set<std::string> dirtyRooms;
    std::set<std::string> listedRooms;  // what the lobby currently shows
    std::optional<LobbyStatistics> lastStatistics;
  };

  using RoomKey = std::pair<std::string, std::string>;  // application version, room name

  RoomServiceSettings settings;
  PeerSink& sink;
  double now = 0;
  RoomServiceStats stats;
  // References to entries of this map survive the insertion and removal of others. The hello
  // handler depends on that when it kicks a different peer while holding its own.
  std::unordered_map<PeerId, Peer> peers;
  // Sorted by version first, which keeps the rooms of one version next to each other. The rooms
  // are held by pointer, so a peer's room pointer stays valid while other rooms come and go.
  std::map<RoomKey, std::unique_ptr<Room>> rooms;
  std::map<std::string, Lobby> lobbies;              // by application version, while it has connections
  std::unordered_map<std::string, PeerId> sessions;  // user id -> its one live connection
  bool shuttingDown = false;
  PacketPool packets;
  Message received;  // each message is decoded over the last one, reusing its buffers
  std::optional<PlayRecorder> recorder;
  // Initialised from settings, which must therefore stay declared before it.
  PrivateMessageRelay privateMessages{settings.privateMessages};

  Impl(RoomServiceSettings s, PeerSink& out) : settings(std::move(s)), sink(out) {
    if (settings.verifyTickets && !settings.ticketKey) {
      throw std::invalid_argument("RoomService: ticket verification is on but no backend key was given");
    }
    // The default clocks are filled in before the recorder is built, because it is handed
    // unixMillis below.
    if (!settings.unixNow) settings.unixNow = &SystemUnixNow;
    if (!settings.unixMillis) settings.unixMillis = &SystemUnixMillis;
    if (settings.playRecords) {
      recorder.emplace(*settings.playRecords, settings.unixMillis, settings.presenceStretchSeconds);
    }
  }

  // At a service time of 100, a claim of 98 becomes 99, one of 100.5 becomes 100 and one of 99.4
  // is kept.
  double SendTime(double claimed) const { return std::clamp(claimed, now - kMaxSendTimeSkew, now); }

  // ---- sending ----

  Packet Pack(const Message& message) { return packets.Encode(message); }

  // The sends of this service pass through here, so messagesOut counts one per recipient, not one
  // per message.
  void Deliver(PeerId peer, Channel channel, const Packet& packet) {
    ++stats.messagesOut;
    sink.Send(peer, channel, packet);
  }

  void Send(const Peer& peer, const Message& message) { Deliver(peer.id, Channel::Reliable, Pack(message)); }

  // The packet is encoded once by the caller and shared by the recipients. The default exceptActor
  // of 0 leaves nobody out, since actor numbers start at 1.
  void SendToMembers(const Room& room, const Packet& packet, int exceptActor = 0, Channel channel = Channel::Reliable) {
    for (const auto& [actor, member] : room.Members()) {
      if (actor != exceptActor) Deliver(member.peer, channel, packet);
    }
  }

  // Does nothing when the actor is not in the room, for example because it left before a call
  // addressed to it arrived.
  void SendToActor(const Room& room, int actor, const Packet& packet, Channel channel = Channel::Reliable) {
    if (const auto* member = room.FindMember(actor)) Deliver(member->peer, channel, packet);
  }

  // ---- faults ----

  // Counts a dropped message against the peer. Returns false when the peer
  // was disconnected for it (and must not be touched any more).
  bool Fault(Peer& peer, std::uint64_t& counter, const char* what) {
    ++counter;
    // The window is fixed, not sliding: the first fault after it runs out opens a new one and
    // counts as 1. Faults spread thinly enough thus do not add up to a disconnect.
    if (now - peer.faultWindowStart > settings.faultWindowSeconds) {
      peer.faultWindowStart = now;
      peer.faults = 0;
    }
    ++peer.faults;
    spdlog::debug("roomd: dropped {} message from peer {} ({} faults)", what, peer.id, peer.faults);
    if (peer.faults < settings.faultLimit) return true;
    ++stats.faultDisconnects;
    spdlog::warn("roomd: disconnecting peer {} (\"{}\") after {} dropped messages", peer.id, ForLog(peer.nickName),
                 peer.faults);
    Kick(peer.id, CloseReason::TooManyFaults, "too many invalid or excess messages", CloseCause::Faults);
    return false;
  }

  // The goodbye has to go out while the entry exists. The entry is gone before the sink closes the
  // connection, so if the sink then reports a disconnect, OnDisconnect finds nothing and the end
  // is not counted twice.
  void Kick(PeerId id, CloseReason reason, const std::string& text, CloseCause cause) {
    const auto it = peers.find(id);
    if (it == peers.end()) return;
    Send(it->second, Goodbye{reason, text});
    Close(it, cause);
    sink.Close(id);
  }

  // Counts and logs the end of a connection and forgets it.
  void Close(std::unordered_map<PeerId, Peer>::iterator it, CloseCause cause) {
    // The reference is used for the log and for Forget, so erasing the entry comes last.
    Peer& peer = it->second;
    ++stats.closed[static_cast<std::size_t>(cause)];
    spdlog::info("roomd: event=connection_closed peer={} user=\"{}\" cause={}", peer.id, ForLog(peer.userId),
                 CauseName(cause));
    Forget(peer);
    peers.erase(it);
  }

  // A connection refused at its introduction: logged, counted and closed.
  void RefuseHello(Peer& peer, CloseReason reason, const std::string& text, CloseCause cause) {
    // Logged before the kick, which destroys the peer that the line describes.
    spdlog::warn("roomd: event=connection_refused peer={} address={} code={} reason=\"{}\"", peer.id, peer.address,
                 ReasonName(reason), ForLog(text));
    Kick(peer.id, reason, text, cause);
  }

  // Takes a departing peer out of its room and lobby; the lobby of its
  // version ends with its last connection (its rooms have ended before).
  void Forget(Peer& peer) {
    // Leaving the room marks it dirty in the lobby of its version, so this has to happen before
    // that lobby may be erased below.
    privateMessages.Forget(peer.id);
    LeaveCurrentRoom(peer);
    // A peer without an accepted hello has no session and was not counted in a lobby. Going on
    // would look up a lobby that may not exist.
    if (!peer.introduced) return;
    // Connections with an empty user id have no session entry, and the comparison with the peer's
    // id keeps another connection's entry from being erased.
    if (const auto session = sessions.find(peer.userId); session != sessions.end() && session->second == peer.id) {
      sessions.erase(session);
    }
    const auto lobby = lobbies.find(peer.version);
    lobby->second.members.erase(peer.id);
    peer.inLobby = false;
    // Erasing the lobby also frees its place under the limit on application versions.
    if (--lobby->second.peers == 0) lobbies.erase(lobby);
  }

  // ---- lobby ----

  // The lobby of an introduced peer's version, which exists while the peer does.
  Lobby& LobbyOf(const std::string& version) { return lobbies.at(version); }

  // Only takes a note; the members hear of it when FlushLobby next runs for this version. The
  // lobby must still exist, or the lookup throws.
  void MarkDirty(const Room& room) { LobbyOf(room.Version()).dirtyRooms.insert(room.Name()); }

  LobbyStatistics StatisticsOf(const std::string& version) const {
    LobbyStatistics statistics;
    // Counts introduced players whether they are in a room or not. The cost grows with the
    // connections of all versions, not just of this one.
    for (const auto& [id, peer] : peers) {
      if (peer.introduced && peer.version == version) ++statistics.playersOnline;
    }
    for (auto it = rooms.lower_bound({version, ""}); it != rooms.end() && it->first.first == version; ++it) {
      ++statistics.rooms;
    }
    return statistics;
  }

  Room* FindRoom(const std::string& version, const std::string& name) {
    const auto it = rooms.find({version, name});
    return it == rooms.end() ? nullptr : it->second.get();
  }

  // Turns the dirty names into one update and sends the statistics only when they differ from the
  // last ones sent. A room that was created and ended between two flushes was not listed, so
  // nothing is said about it.
  void FlushLobby(const std::string& version, Lobby& lobby) {
    if (!lobby.dirtyRooms.empty()) {
      RoomListUpdate update;
      for (const auto& name : lobby.dirtyRooms) {
        const Room* room = FindRoom(version, name);
        if (room != nullptr && room->IsVisible()) {
          update.rooms.push_back(room->LobbyInfo());
          lobby.listedRooms.insert(name);
        } else if (lobby.listedRooms.erase(name) > 0) {
          // Invisible or ended: tell the lobby to forget it, revealing nothing else.
          RoomInfo removed;
          removed.name = name;
          // A removed entry is marked visible when the room ended and not visible when it still
          // exists but was hidden.
          removed.isVisible = room == nullptr || room->IsVisible();
          removed.removedFromList = true;
          update.rooms.push_back(std::move(removed));
        }
      }
      lobby.dirtyRooms.clear();
      // listedRooms is kept current even with nobody in the lobby, because the next one to join is
      // sent its content.
      if (!update.rooms.empty() && !lobby.members.empty()) {
        const Packet packet = Pack(update);
        for (PeerId id : lobby.members) Deliver(id, Channel::Reliable, packet);
      }
    }
    // The count is skipped for an empty lobby, since it walks all peers.
    if (!lobby.members.empty()) {
      const LobbyStatistics statistics = StatisticsOf(version);
      if (lobby.lastStatistics != statistics) {
        lobby.lastStatistics = statistics;
        const Packet packet = Pack(statistics);
        for (PeerId id : lobby.members) Deliver(id, Channel::Reliable, packet);
      }
    }
  }

  // ---- rooms ----

  void EnterRoom(Peer& peer, Room& room, PropertyTable playerProperties, bool created) {
    // A player in a room gets no lobby updates. It has to join the lobby again after leaving the
    // room.
    if (peer.inLobby) {
      LobbyOf(peer.version).members.erase(peer.id);
      peer.inLobby = false;
    }
    // Measured before the table is moved into the new member on the next statement.
    const std::size_t propertyBytes = TableSize(playerProperties);
    const int actor = room.AddMember(peer.id, PlayerInfo{0, peer.nickName, peer.userId, std::move(playerProperties)},
                                     propertyBytes, peer.playerId);
    peer.room = &room;
    peer.actor = actor;
    if (recorder) recorder->Entered(room, actor);
    // The order matters to the newcomer: first the room with its members, then the buffered events
    // in the order they were sent. The newcomer is already in the snapshot, so only the others are
    // told that it entered.
    Send(peer, room.Snapshot(created, actor));
    for (const auto& event : room.Cache()) Deliver(peer.id, Channel::Reliable, event.packet);
    SendToMembers(room, Pack(PlayerEntered{room.FindMember(actor)->info}), actor);
    MarkDirty(room);
    spdlog::info("roomd: event=room_entered room=\"{}\" user=\"{}\" actor={}", ForLog(room.Name()), ForLog(peer.userId),
                 actor);
  }

  // Does nothing outside a room. Otherwise it removes the player, tells those who remain, and ends
  // the room when nobody does. The leaver gets no message from here; the LeaveRoom handler answers
  // it separately.
  void LeaveCurrentRoom(Peer& peer) {
    Room* room = peer.room;
    if (room == nullptr) return;
    const int actor = peer.actor;
    peer.room = nullptr;
    peer.actor = 0;
    // The recorder runs first, while the player is still a member of the room.
    if (recorder) recorder->Leaving(*room, actor);
    const bool masterChanged = room->RemoveMember(actor);
    // Comes before the check for an empty room, because that branch destroys the room whose name
    // is noted here. The next flush then finds no such room and removes it from the list.
    MarkDirty(*room);
    spdlog::info("roomd: event=room_left room=\"{}\" user=\"{}\" actor={}", ForLog(room->Name()), ForLog(peer.userId),
                 actor);
    if (room->Members().empty()) {
      spdlog::info("roomd: event=room_closed room=\"{}\" version=\"{}\" lifetime_seconds={:.3f}", ForLog(room->Name()),
                   ForLog(room->Version()), now - room->CreatedAt());
      // The room is destroyed here, so the pointer must not be used after it.
      rooms.erase({room->Version(), room->Name()});
      return;
    }
    // The members hear that the player left before they hear who the new master is.
    SendToMembers(*room, Pack(PlayerLeft{actor}));
    if (masterChanged) SendToMembers(*room, Pack(MasterChanged{room->MasterActor()}));
  }

  // Answers a request that cannot be granted. A refusal is not a fault: it does not bring the peer
  // closer to a disconnect.
  void RefuseOperation(Peer& peer, Operation operation, const std::string& room, ErrorCode code, std::string text) {
    spdlog::info("roomd: event=operation_refused peer={} user=\"{}\" operation={} room=\"{}\" code={} error={}",
                 peer.id, ForLog(peer.userId), OperationName(operation), ForLog(room), static_cast<int>(code),
                 ErrorName(code));
    Send(peer, OperationFailed{operation, code, std::move(text)});
  }

  // ---- handlers: each returns false when the peer is gone afterwards ----

  bool Handle(Peer& peer, const Hello& hello) {
    if (peer.introduced) return Fault(peer, stats.malformed, "second hello");
    // Checked before anything keeps the version, since it becomes a map key and part of each
    // room's key.
    if (hello.appVersion.size() > settings.maxAppVersionBytes) {
      ++stats.refusedVersions;
      RefuseHello(peer, CloseReason::VersionRefused,
                  "application version longer than " + std::to_string(settings.maxAppVersionBytes) + " bytes",
                  CloseCause::VersionRefused);
      return false;
    }
    if (settings.verifyTickets) {
      // Ticket expiry is judged by wall-clock seconds, not by the service clock. With verification
      // on, the names come from the ticket and those in the hello are ignored; otherwise the
      // hello's are taken as they are.
      const auto ticket = VerifyTicket(hello.ticket, *settings.ticketKey, settings.unixNow());
      if (!ticket) {
        ++stats.refusedTickets;
        RefuseHello(peer, CloseReason::InvalidTicket, "invalid or expired session ticket", CloseCause::TicketRefused);
        return false;
      }
      peer.nickName = ticket->displayName;
      peer.userId = ticket->displayName;
      peer.playerId = ticket->playerId;
    } else {
      peer.nickName = hello.nickName;
      peer.userId = hello.userId;
      peer.playerId = hello.userId;
    }
    // Only a version with no lobby yet can be refused here. This comes before the session step, so
    // a refused hello does not cost the user an earlier connection.
    if (!lobbies.contains(hello.appVersion) && lobbies.size() >= settings.maxAppVersions) {
      ++stats.refusedVersions;
      RefuseHello(peer, CloseReason::VersionRefused, "the service is serving too many application versions",
                  CloseCause::VersionRefused);
      return false;
    }
    // One live connection per user: several would share out a room's message
    // budget among themselves. The newer one stays (it is the device in use).
    if (!peer.userId.empty()) {
      if (const auto previous = sessions.find(peer.userId); previous != sessions.end()) {
        // Runs the whole departure of the older connection, its room included. That erases its
        // session entry and invalidates the iterator, so the new entry is written by key below.
        Kick(previous->second, CloseReason::DuplicateSession, "the same user connected again",
             CloseCause::DuplicateSession);
      }
      sessions[peer.userId] = peer.id;
    }
    peer.version = hello.appVersion;
    peer.introduced = true;
    // Creates the lobby for the first connection of a version, or again when the kick above has
    // just ended it. From here on LobbyOf works for this peer.
    ++lobbies[peer.version].peers;
    Send(peer, Welcome{peer.nickName, peer.userId, now});
    spdlog::info("roomd: event=connection_accepted peer={} address={} user=\"{}\" version=\"{}\"", peer.id,
                 peer.address, ForLog(peer.userId), ForLog(peer.version));
    return true;
  }

  // Puts the peer on the list for updates and sends it the full room list and the statistics. A
  // request from inside a room, or a repeated one, is ignored without an answer.
  bool Handle(Peer& peer, const JoinLobby&) {
    if (peer.room != nullptr || peer.inLobby) return true;
    Lobby& lobby = LobbyOf(peer.version);
    FlushLobby(peer.version, lobby);  // the delta so far goes to those already there
    lobby.members.insert(peer.id);
    peer.inLobby = true;
    Send(peer, JoinedLobby{});
    RoomListUpdate all;
    // The lookup cannot give null here. Ended rooms are marked dirty, and the flush just above has
    // taken them off the list.
    for (const auto& name : lobby.listedRooms) all.rooms.push_back(FindRoom(peer.version, name)->LobbyInfo());
    if (!all.rooms.empty()) Send(peer, all);
    const LobbyStatistics statistics = StatisticsOf(peer.version);
    // Remembered so that the next flush does not repeat the same numbers to the lobby.
    lobby.lastStatistics = statistics;
    Send(peer, statistics);
    return true;
  }

  // The first failed check decides the answer, and the peer stays connected. Names need to be
  // unique only within an application version, so two versions can each have a room of the same
  // name.
  bool Handle(Peer& peer, const CreateRoom& request) {
    if (peer.room != nullptr) {
      RefuseOperation(peer, Operation::CreateRoom, request.name, ErrorCode::InvalidOperation, "Already in a room");
    } else if (request.name.empty() || request.maxPlayers < 0) {
      RefuseOperation(peer, Operation::CreateRoom, request.name, ErrorCode::InvalidOperation, "Invalid room options");
    } else if (HasControlCharacters(request.name)) {
      RefuseOperation(peer, Operation::CreateRoom, request.name, ErrorCode::InvalidRoomName,
                      "Room names may not contain control characters");
    } else if (FindRoom(peer.version, request.name) != nullptr) {
      RefuseOperation(peer, Operation::CreateRoom, request.name, ErrorCode::GameIdAlreadyExists,
                      "A room with that name already exists");
    } else if (TableSize(request.properties) > settings.maxRoomPropertyBytes ||
               TableSize(request.playerProperties) > settings.maxPlayerPropertyBytes) {
      ++stats.overLimit;
      RefuseOperation(peer, Operation::CreateRoom, request.name, ErrorCode::InvalidOperation, "Properties too large");
    } else {
      auto room = std::make_unique<Room>(request, peer.version, settings.roomMessagesPerSecond, now);
      // Taken before the pointer is moved into the map. The room itself stays where it is, so the
      // reference remains valid.
      Room& created = *room;
      rooms.emplace(RoomKey{peer.version, request.name}, std::move(room));
      spdlog::info("roomd: event=room_created room=\"{}\" version=\"{}\" creator=\"{}\" max_players={} password={}",
                   ForLog(request.name), ForLog(peer.version), ForLog(peer.userId), request.maxPlayers,
                   request.password.empty() ? "no" : "yes");
      EnterRoom(peer, created, request.playerProperties, true);
    }
    return true;
  }

  // A closed or full room is reported as such before the password is looked at. Visibility is not
  // checked, so a hidden room can still be joined by name.
  bool Handle(Peer& peer, const JoinRoom& request) {
    Room* room = FindRoom(peer.version, request.name);
    if (peer.room != nullptr) {
      RefuseOperation(peer, Operation::JoinRoom, request.name, ErrorCode::InvalidOperation, "Already in a room");
    } else if (room == nullptr) {
      RefuseOperation(peer, Operation::JoinRoom, request.name, ErrorCode::GameDoesNotExist, "Game does not exist");
    } else if (!room->IsOpen()) {
      RefuseOperation(peer, Operation::JoinRoom, request.name, ErrorCode::GameClosed, "Game closed");
    } else if (room->IsFull()) {
      RefuseOperation(peer, Operation::JoinRoom, request.name, ErrorCode::GameFull, "Game full");
    } else if (!room->Admits(request.password)) {
      RefuseOperation(peer, Operation::JoinRoom, request.name, ErrorCode::WrongPassword, "Wrong password");
    } else if (TableSize(request.playerProperties) > settings.maxPlayerPropertyBytes) {
      ++stats.overLimit;
      RefuseOperation(peer, Operation::JoinRoom, request.name, ErrorCode::InvalidOperation, "Properties too large");
    } else {
      EnterRoom(peer, *room, request.playerProperties, false);
    }
    return true;
  }

  bool Handle(Peer& peer, const LeaveRoom&) {
    if (peer.room == nullptr) return true;
    // LeftRoom is sent after the room is left. A request from outside a room gets no answer.
    LeaveCurrentRoom(peer);
    Send(peer, LeftRoom{});
    return true;
  }

  // The room's own table and flags belong to the master: a write from anyone
  // else (a former master's late write included) is dropped without a word.
  bool FromMaster(const Peer& peer, const char* what) {
    // Expects the peer to be in a room. Dispatch sees to that for the two handlers that call this.
    if (peer.room->MasterActor() == peer.actor) return true;
    ++stats.notMaster;
    spdlog::debug("roomd: actor {} is not the master; dropped its {}", peer.actor, what);
    return false;
  }

  bool Handle(Peer& peer, const SetRoomFlags& flags) {
    if (!FromMaster(peer, "room flags")) return true;
    Room& room = *peer.room;
    room.SetFlags(flags);
    // Sends the resulting state of both flags, even if the request set only one, and the master
    // itself gets it too.
    SendToMembers(room, Pack(RoomFlagsChanged{room.IsOpen(), room.IsVisible()}));
    MarkDirty(room);
    return true;
  }

  bool Handle(Peer& peer, const SetMaster& request) {
    Room& room = *peer.room;
    if (room.MasterActor() != peer.actor) {
      spdlog::debug("roomd: actor {} is not the master and cannot hand the role over", peer.actor);
      return true;
    }
    // Naming an absent player or the present master changes nothing, and nothing is sent.
    if (room.SetMaster(request.actorNumber)) SendToMembers(room, Pack(MasterChanged{request.actorNumber}));
    return true;
  }

  bool Handle(Peer& peer, const FindFriends& request) {
    FriendList answer;
    std::map<std::string, FriendInfo*> wanted;
    answer.friends.reserve(request.userIds.size());
    for (const auto& id : request.userIds) {
      answer.friends.push_back(FriendInfo{id, false, false, ""});
    }
    // Pointers into the vector are taken only once it is full, as its growth could move the
    // elements. For the ids A, B, A the map keeps a pointer to the first A.
    for (auto& info : answer.friends) wanted.emplace(info.userId, &info);
    for (const auto& [id, other] : peers) {
      // A friend connected with another application version is reported as offline.
      if (!other.introduced || other.version != peer.version) continue;
      const auto it = wanted.find(other.userId);
      if (it == wanted.end()) continue;
      it->second->isOnline = true;
      if (other.room != nullptr && !it->second->isInRoom) {
        it->second->isInRoom = true;
        it->second->roomName = other.room->Name();
      }
    }
    // Repeated ids in the request get the same answer as the first.
    for (auto& info : answer.friends) info = *wanted.at(info.userId);
    Send(peer, answer);
    return true;
  }

  // ---- private messages: the sender is the connection's verified player,
  // and the recipient's own connection says whom it accepts them from ----

  bool Handle(Peer& peer, const SetAcceptedSenders& list) {
    // The list is filed under the player id set at the hello, not under anything named in the
    // message.
    if (!privateMessages.SetAcceptedSenders(peer.id, peer.playerId, list.playerIds)) {
      return Fault(peer, stats.overLimit, "accepted-senders list too long");
    }
    return true;
  }

  bool Handle(Peer& peer, const SendPrivateMessage& message) {
    // Wall-clock seconds, read once so that the recipient's message and the sender's result carry
    // the same time. The rate limit in Route uses the service clock instead.
    const double sentAt = static_cast<double>(settings.unixMillis()) / 1000.0;
    auto outcome = privateMessages.Route(peer.id, peer.playerId, message.to, message.text, now);
    if (outcome.recipient) {
      Deliver(*outcome.recipient, Channel::Reliable,
              Pack(PrivateMessage{peer.playerId, peer.nickName, message.text, sentAt}));
    }
    // The sender gets a result for each outcome, a refusal for its rate included. None of them
    // counts as a fault.
    Send(peer, PrivateMessageResult{message.requestId, outcome.status, std::move(outcome.reason), sentAt});
    return true;
  }

  bool Handle(Peer& peer, const Ping& ping) {
    Send(peer, Pong{ping.clientTime, now});
    return true;
  }

  // Stores a master's write and passes it on to the whole room, the master included. A write over
  // the size limit is dropped without an answer or a fault.
  bool Handle(Peer& peer, RoomPropertyChange& change) {
    if (!FromMaster(peer, "room property")) return true;
    Room& room = *peer.room;
    std::optional<PropertyValue> before;
    const bool recorded = recorder && PlayRecorder::Watches(change.key);
    if (recorded) {
      // Copied, not pointed to, because the write below assigns over the stored value.
      if (const auto* value = room.FindProperty(change.key)) before = *value;
    }
    if (!room.SetRoomProperty(change.key, change.value, settings.maxRoomPropertyBytes)) {
      ++stats.overLimit;
      spdlog::debug("roomd: room \"{}\" property table full, dropped \"{}\"", ForLog(room.Name()), ForLog(change.key));
      return true;
    }
    if (recorded) recorder->RoomPropertyWritten(room, change.key, before);
    change.sender = peer.actor;
    SendToMembers(room, Pack(change));
    // Other keys do not appear in the lobby entry, so they need no update there.
    if (room.IsLobbyKey(change.key)) MarkDirty(room);
    return true;
  }

  // The message names the player whose table is written, and that need not be the one who sent it.
  // The stamped sender tells the members who made the change.
  bool Handle(Peer& peer, PlayerPropertyChange& change) {
    Room& room = *peer.room;
    if (room.FindMember(change.actorNumber) == nullptr) return true;
    if (!room.SetPlayerProperty(change.actorNumber, change.key, change.value, settings.maxPlayerPropertyBytes)) {
      ++stats.overLimit;
      return true;
    }
    change.sender = peer.actor;
    SendToMembers(room, Pack(change));
    return true;
  }

  bool Handle(Peer& peer, RpcCall& call) {
    Room& room = *peer.room;
    // Sender and time are set here, before packing, so whatever the client put in the sender field
    // is lost and its time is kept only within the allowed skew.
    call.sender = peer.actor;
    call.serverTime = SendTime(call.serverTime);
    switch (call.target) {
      case RpcTarget::All:
      // The sender gets no copy, even for All. MasterClient and Player below do reach the sender
      // when it is the one addressed.
      case RpcTarget::Others: SendToMembers(room, Pack(call), peer.actor); break;
      case RpcTarget::MasterClient: SendToActor(room, room.MasterActor(), Pack(call)); break;
      case RpcTarget::Player: SendToActor(room, call.targetActor, Pack(call)); break;
      case RpcTarget::AllBuffered: {
        const bool onScene = Room::IsSceneView(call.viewId);
        // The scene's calls stay for the room's life: one that is already
        // kept reaches the members but is not kept twice.
        if (onScene && room.HoldsBufferedCall(call)) {
          SendToMembers(room, Pack(call), peer.actor);
          break;
        }
        // Scene calls and object events have separate limits, so objects that fill their share
        // leave room for scene calls, and the other way round.
        const bool full = onScene ? room.SceneCallCount() >= settings.maxBufferedSceneCalls
                                  : room.ObjectEventCount() >= settings.maxBufferedPerRoom;
        if (full) {
          ++stats.overLimit;
          spdlog::warn("roomd: room \"{}\" buffer full, dropped call {}", ForLog(room.Name()), ForLog(call.method));
          // A call that cannot be kept reaches nobody, so present members do not see something
          // that later joiners would miss.
          return true;
        }
        // The same packet is kept and sent, so a later joiner gets the call with its first time
        // stamp.
        const Packet packet = Pack(call);
        room.AddBufferedCall(peer.actor, call, packet);
        SendToMembers(room, packet, peer.actor);
        break;
      }
    }
    return true;
  }

  bool Handle(Peer& peer, Instantiation& instantiation) {
    Room& room = *peer.room;
    // The id must lie in the sender's own range and have no owner yet. An id is free again after
    // its view was destroyed.
    if (!OwnsViewId(peer.actor, instantiation.viewId) || room.ViewOwner(instantiation.viewId) != 0) {
      return Fault(peer, stats.malformed, "instantiation with a foreign or used view id");
    }
    if (room.ObjectEventCount() >= settings.maxBufferedPerRoom) {
      ++stats.overLimit;
      spdlog::warn("roomd: room \"{}\" buffer full, dropped instantiation of {}", ForLog(room.Name()),
                   ForLog(instantiation.templateName));
      return true;
    }
    instantiation.owner = peer.actor;
    instantiation.serverTime = SendTime(instantiation.serverTime);
    const Packet packet = Pack(instantiation);
    room.AddInstantiation(peer.actor, instantiation.viewId, packet);
    SendToMembers(room, packet, peer.actor);
    return true;
  }

  bool Handle(Peer& peer, DestroyView& destroy) {
    Room& room = *peer.room;
    // An id without an owner gives 0, which matches no actor. An object can be destroyed only by
    // the one who instantiated it, and the scene's own objects not at all.
    if (room.ViewOwner(destroy.viewId) != peer.actor) {
      spdlog::debug("roomd: actor {} cannot destroy view {} it does not own", peer.actor, destroy.viewId);
      return true;
    }
    // Drops the instantiation and the calls on the view, so later joiners get none of them.
    room.RemoveView(destroy.viewId);
    destroy.sender = peer.actor;
    SendToMembers(room, Pack(destroy), peer.actor);
    return true;
  }

  // States are not buffered and go out unreliably even if they came in on the reliable channel. A
  // joiner sees an object's state only with the next one sent.
  bool Handle(Peer& peer, ViewState& state) {
    state.sender = peer.actor;
    state.serverTime = SendTime(state.serverTime);
    SendToMembers(*peer.room, Pack(state), peer.actor, Channel::Unreliable);
    return true;
  }

  // Leaves on the channel it came in on. Nothing is stored, so AllBuffered works like Others here
  // and later joiners do not get the event.
  bool Handle(Peer& peer, CustomEvent& event, Channel channel) {
    Room& room = *peer.room;
    event.sender = peer.actor;
    const Packet packet = Pack(event);
    switch (event.target) {
      case RpcTarget::All:
      case RpcTarget::Others:
      case RpcTarget::AllBuffered: SendToMembers(room, packet, peer.actor, channel); break;
      case RpcTarget::MasterClient: SendToActor(room, room.MasterActor(), packet, channel); break;
      case RpcTarget::Player: SendToActor(room, event.targetActor, packet, channel); break;
    }
    return true;
  }

  // ---- voice ----

  // Whether `bytes` on `channel` are a voice frame as clients encode them; only
  // those take the voice budgets in place of the message buckets.
  static bool IsVoice(Channel channel, std::span<const std::uint8_t> bytes) {
    // Looks only at the type code of the undecoded bytes, because the budget is chosen before
    // decoding.
    return channel == Channel::Unreliable && PeekTypeCode(bytes) == VoiceFrame::kTypeCode;
  }

  // A talker's frame goes to the other members of its own room, stamped with
  // its actor number; outside a room it goes nowhere.
  bool Relay(Peer& peer, VoiceFrame& frame, bool paidAsVoice) {
    // A frame reaches this with the flag false when it came on the reliable channel, where it was
    // charged as an ordinary message.
    if (!paidAsVoice) return Fault(peer, stats.malformed, "voice frame off the unreliable channel");
    if (frame.talk < 0 || frame.sequence < 0) return Fault(peer, stats.malformed, "voice frame numbering");
    // Counts well-formed frames, those sent outside a room included.
    ++stats.voiceFramesIn;
    if (peer.room == nullptr) return true;
    frame.sender = peer.actor;
    SendToMembers(*peer.room, Pack(frame), peer.actor, Channel::Unreliable);
    return true;
  }

  // Messages that only make sense inside a room.
  static bool NeedsRoom(const Message& message) {
    // The handlers of these kinds use peer.room without a check. A new kind that needs a room has
    // to be listed here, which also puts it under the room's message budget.
    return std::holds_alternative<SetRoomFlags>(message) || std::holds_alternative<SetMaster>(message) ||
           std::holds_alternative<RoomPropertyChange>(message) ||
           std::holds_alternative<PlayerPropertyChange>(message) || std::holds_alternative<RpcCall>(message) ||
           std::holds_alternative<Instantiation>(message) || std::holds_alternative<DestroyView>(message) ||
           std::holds_alternative<ViewState>(message) || std::holds_alternative<CustomEvent>(message);
  }

  // Applies the rules common to all kinds, then picks the handler. The peer may be gone when this
  // returns, so the caller must not use it afterwards.
  void Dispatch(Peer& peer, Message& message, Channel channel, bool paidAsVoice) {
    if (!peer.introduced && !std::holds_alternative<Hello>(message)) {
      spdlog::warn("roomd: peer {} spoke before introducing itself", peer.id);
      Kick(peer.id, CloseReason::ProtocolViolation, "hello expected", CloseCause::ProtocolViolation);
      return;
    }
    // Handled before the room budget below, so voice does not use up the messages a room may send.
    if (auto* voice = std::get_if<VoiceFrame>(&message)) {
      Relay(peer, *voice, paidAsVoice);
      return;
    }
    // Only object state and custom events may travel unreliably.
    if (channel == Channel::Unreliable && !std::holds_alternative<ViewState>(message) &&
        !std::holds_alternative<CustomEvent>(message)) {
      Fault(peer, stats.malformed, "unreliable control");
      return;
    }
    if (NeedsRoom(message)) {
      if (peer.room == nullptr) {
        spdlog::debug("roomd: peer {} sent a room message outside a room", peer.id);
        return;
      }
      // Checked after the connection's own buckets have been charged. Going over the room's budget
      // drops the message but is no fault, since other members may have used it up.
      if (!peer.room->AdmitMessage(peer.actor, now)) {
        ++stats.roomOverRate;
        return;
      }
    }
    std::visit(
        [&](auto& body) {
          using Body = std::decay_t<decltype(body)>;
          // CustomEvent comes first because its handler needs the channel as a third argument. A
          // kind without a Handle overload is one that clients may not send, and it counts as a
          // fault.
          if constexpr (std::is_same_v<Body, CustomEvent>) {
            Handle(peer, body, channel);
          } else if constexpr (requires { Handle(peer, body); }) {
            Handle(peer, body);
          } else {
            Fault(peer, stats.malformed, "service-side message kind");
          }
        },
        message);
  }

  void OnMessage(PeerId id, Channel channel, std::span<const std::uint8_t> bytes) {
    const auto it = peers.find(id);
    // Messages still arriving from a connection that was already kicked end here.
    if (it == peers.end()) return;
    ++stats.messagesIn;
    Peer& peer = it->second;
    const std::size_t limit =
        channel == Channel::Reliable ? settings.maxReliableMessageBytes : settings.maxDatagramBytes;
    // Refused before any bucket is charged or a byte is decoded.
    if (bytes.size() > limit) {
      Fault(peer, stats.oversized, "oversized");
      return;
    }
    const bool voice = IsVoice(channel, bytes);
    if (voice) {
      // Both buckets are asked before either is charged, so a frame refused for its size does not
      // use up a frame count. Excess voice is dropped without a fault, unlike the other messages
      // below.
      if (!peer.voiceFrames.CanTake(1, now) || !peer.voiceBytes.CanTake(static_cast<double>(bytes.size()), now)) {
        ++stats.voiceOverBudget;
        return;
      }
      peer.voiceFrames.TryTake(1, now);
      peer.voiceBytes.TryTake(static_cast<double>(bytes.size()), now);
    } else {
      if (!peer.messages.CanTake(1, now) || !peer.bytes.CanTake(static_cast<double>(bytes.size()), now)) {
        Fault(peer, stats.overRate, "over-rate");
        return;
      }
      // Charged before decoding, so malformed messages use up the budget too.
      peer.messages.TryTake(1, now);
      peer.bytes.TryTake(static_cast<double>(bytes.size()), now);
    }
    try {
      Decode(bytes, received);
    } catch (const DecodeError& error) {
      spdlog::debug("roomd: peer {} sent a malformed message: {}", id, ForLog(error.what()));
      Fault(peer, stats.malformed, "malformed");
      return;
    }
    Dispatch(peer, received, channel, voice);
  }
};

RoomService::RoomService(RoomServiceSettings settings, PeerSink& sink)
    : impl_(std::make_unique<Impl>(std::move(settings), sink)) {}

RoomService::~RoomService() = default;

void RoomService::OnConnect(PeerId peer, const std::string& address) {
  // The entry is made even during a shutdown, because Kick needs it to send the goodbye and count
  // the close. The connect time is that of the last Tick.
  impl_->peers.insert_or_assign(peer, Impl::Peer(peer, address, impl_->now, impl_->settings));
  if (impl_->shuttingDown) {
    impl_->Kick(peer, CloseReason::ServerShutdown, "the service is shutting down", CloseCause::Shutdown);
  }
}

void RoomService::OnMessage(PeerId peer, Channel channel, std::span<const std::uint8_t> bytes) {
  impl_->OnMessage(peer, channel, bytes);
}

void RoomService::OnDisconnect(PeerId peer, CloseCause cause) {
  const auto it = impl_->peers.find(peer);
  // A connection the service closed itself has no entry any more and is not counted again.
  if (it == impl_->peers.end()) return;
  impl_->Close(it, cause);
}

void RoomService::Shutdown() {
  impl_->shuttingDown = true;
  // The ids are copied because Kick erases from the map. Connections that arrive later are turned
  // away by OnConnect.
  std::vector<PeerId> everyone;
  everyone.reserve(impl_->peers.size());
  for (const auto& [id, peer] : impl_->peers) everyone.push_back(id);
  for (PeerId id : everyone) {
    impl_->Kick(id, CloseReason::ServerShutdown, "the service is shutting down", CloseCause::Shutdown);
  }
}

void RoomService::Tick(double now) {
  // The clock does not run backwards, even if the caller's time does.
  impl_->now = std::max(impl_->now, now);
  std::vector<PeerId> silent;
  for (const auto& [id, peer] : impl_->peers) {
    // Only connections still without an accepted hello time out here; an introduced peer may stay
    // silent as long as its transport holds.
    if (!peer.introduced && impl_->now - peer.connectedAt > impl_->settings.helloTimeoutSeconds) {
      silent.push_back(id);
    }
  }
  for (PeerId id : silent) {
    impl_->Kick(id, CloseReason::ProtocolViolation, "no hello in time", CloseCause::HelloTimeout);
  }
  // Runs for lobbies without members too, which keeps their lists current and their dirty sets
  // empty.
  for (auto& [version, lobby] : impl_->lobbies) impl_->FlushLobby(version, lobby);
  if (impl_->recorder) impl_->recorder->Tick();
}

double RoomService::Now() const { return impl_->now; }
const RoomServiceStats& RoomService::Stats() const { return impl_->stats; }
const RoomServiceSettings& RoomService::Settings() const { return impl_->settings; }
// Includes connections that have not introduced themselves yet.
std::size_t RoomService::PeerCount() const { return impl_->peers.size(); }
bool RoomService::Introduced(PeerId peer) const {
  const auto it = impl_->peers.find(peer);
  return it != impl_->peers.end() && it->second.introduced;
}
std::size_t RoomService::RoomCount() const { return impl_->rooms.size(); }
std::size_t RoomService::VersionCount() const { return impl_->lobbies.size(); }
// Connections with an empty user id have no session, so this can be lower than IntroducedCount.
std::size_t RoomService::SessionCount() const { return impl_->sessions.size(); }
std::size_t RoomService::IntroducedCount() const {
  return static_cast<std::size_t>(std::count_if(impl_->peers.begin(), impl_->peers.end(),
                                                [](const auto& entry) { return entry.second.introduced; }));
}
std::size_t RoomService::PlayersInRooms() const {
  std::size_t players = 0;
  for (const auto& [key, room] : impl_->rooms) players += room->Members().size();
  return players;
}

}  // namespace tavro::roomd
