#pragma once

#include "protocol/property_value.h"
#include "protocol/rpc_value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavro::protocol {

using Bytes = std::vector<std::uint8_t>;
// One encoded message, shared by every receiver it is fanned out to.
using Packet = std::shared_ptr<const Bytes>;

// Network object ids: actor n owns ids n*kViewIdsPerActor+1 .. (n+1)*kViewIdsPerActor-1.
// Ids below kViewIdsPerActor belong to objects of the scene itself.
inline constexpr int kViewIdsPerActor = 1000;

// Reliable messages arrive once and in order; unreliable ones may be lost or reordered.
enum class Channel : std::uint8_t { Reliable = 0, Unreliable = 1 };

// Who receives a call or event. "All" also runs at once on the sender, which the
// sender's client does itself; the service delivers to the others.
enum class RpcTarget : std::uint8_t { All = 0, Others = 1, MasterClient = 2, Player = 3, AllBuffered = 4 };

enum class ErrorCode : std::int32_t {
    Ok = 0,
    InvalidOperation = -2,
    GameDoesNotExist = 32758,
    GameClosed = 32764,
    GameFull = 32765,
    GameIdAlreadyExists = 32766,
};

enum class Operation : std::uint8_t { CreateRoom = 0, JoinRoom = 1 };

// Why the service closed a connection.
enum class CloseReason : std::uint8_t {
    InvalidTicket = 0,
    ProtocolViolation = 1,
    TooManyFaults = 2,
    ServerShutdown = 3,
};

// A room as the lobby sees it. Only the properties exposed to the lobby are filled in.
struct RoomInfo {
    std::string name;
    PropertyTable properties;
    int playerCount = 0;
    int maxPlayers = 0;  // 0 = no limit
    bool isOpen = true;
    bool isVisible = true;
    bool removedFromList = false;
    bool operator==(const RoomInfo&) const = default;
};

struct PlayerInfo {
    int actorNumber = 0;
    std::string nickName;
    std::string userId;
    PropertyTable properties;
    bool operator==(const PlayerInfo&) const = default;
};

struct FriendInfo {
    std::string userId;
    bool isOnline = false;
    bool isInRoom = false;
    std::string roomName;
    bool operator==(const FriendInfo&) const = default;
};

// ---- client to service ----

// First message of every connection. Without ticket verification (local
// development only) the service takes nick name and user id from here.
struct Hello {
    std::string ticket;
    std::string nickName;
    std::string userId;
    std::string appVersion;
    bool operator==(const Hello&) const = default;
};

struct JoinLobby {
    bool operator==(const JoinLobby&) const = default;
};

struct CreateRoom {
    std::string name;
    int maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    PropertyTable properties;
    std::vector<std::string> lobbyProperties;
    PropertyTable playerProperties;  // the creator's own table, kept while outside a room
    bool operator==(const CreateRoom&) const = default;
};

struct JoinRoom {
    std::string name;
    PropertyTable playerProperties;
    bool operator==(const JoinRoom&) const = default;
};

struct LeaveRoom {
    bool operator==(const LeaveRoom&) const = default;
};

struct SetRoomFlags {
    std::optional<bool> isOpen;
    std::optional<bool> isVisible;
    bool operator==(const SetRoomFlags&) const = default;
};

struct SetMaster {
    int actorNumber = 0;
    bool operator==(const SetMaster&) const = default;
};

struct FindFriends {
    std::vector<std::string> userIds;
    bool operator==(const FindFriends&) const = default;
};

struct Ping {
    double clientTime = 0;
    bool operator==(const Ping&) const = default;
};

// ---- both directions: the service overwrites `sender` from its own connection
// table before passing a message on; `serverTime` is the sender's reading of the
// service clock when it sent, which the service bounds by its own clock ----

struct RoomPropertyChange {
    int sender = 0;
    std::string key;
    PropertyValue value;
    bool operator==(const RoomPropertyChange&) const = default;
};

struct PlayerPropertyChange {
    int sender = 0;
    int actorNumber = 0;
    std::string key;
    PropertyValue value;
    bool operator==(const PlayerPropertyChange&) const = default;
};

struct RpcCall {
    int sender = 0;
    double serverTime = 0;
    RpcTarget target = RpcTarget::All;
    int targetActor = 0;  // for RpcTarget::Player
    int viewId = 0;
    std::string method;
    RpcArgs args;
    bool operator==(const RpcCall&) const = default;
};

struct Instantiation {
    int owner = 0;
    double serverTime = 0;
    int viewId = 0;
    std::string templateName;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    RpcArgs data;
    bool operator==(const Instantiation&) const = default;
};

struct DestroyView {
    int sender = 0;
    int viewId = 0;
    bool operator==(const DestroyView&) const = default;
};

// An object's replicated state (for example its transform), sent unreliably.
struct ViewState {
    int sender = 0;
    double serverTime = 0;
    int viewId = 0;
    RpcArgs state;
    bool operator==(const ViewState&) const = default;
};

// Opaque application payload (voice frames, for example).
struct CustomEvent {
    int sender = 0;
    RpcTarget target = RpcTarget::Others;
    int targetActor = 0;
    std::uint8_t code = 0;
    Bytes payload;
    bool operator==(const CustomEvent&) const = default;
};

// ---- service to client ----

struct Welcome {
    std::string nickName;
    std::string userId;
    double serverTime = 0;
    bool operator==(const Welcome&) const = default;
};

struct JoinedLobby {
    bool operator==(const JoinedLobby&) const = default;
};

struct RoomListUpdate {
    std::vector<RoomInfo> rooms;
    bool operator==(const RoomListUpdate&) const = default;
};

struct LobbyStatistics {
    int playersOnline = 0;
    int rooms = 0;
    bool operator==(const LobbyStatistics&) const = default;
};

struct JoinedRoom {
    bool created = false;
    std::string name;
    int maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    PropertyTable properties;
    std::vector<std::string> lobbyProperties;
    int localActor = 0;
    int masterActor = 0;
    std::vector<PlayerInfo> players;  // in actor-number order, the joiner included
    bool operator==(const JoinedRoom&) const = default;
};

struct OperationFailed {
    Operation operation = Operation::JoinRoom;
    ErrorCode code = ErrorCode::Ok;
    std::string message;
    bool operator==(const OperationFailed&) const = default;
};

struct LeftRoom {
    bool operator==(const LeftRoom&) const = default;
};

struct PlayerEntered {
    PlayerInfo player;
    bool operator==(const PlayerEntered&) const = default;
};

struct PlayerLeft {
    int actorNumber = 0;
    bool operator==(const PlayerLeft&) const = default;
};

struct MasterChanged {
    int actorNumber = 0;
    bool operator==(const MasterChanged&) const = default;
};

struct RoomFlagsChanged {
    bool isOpen = true;
    bool isVisible = true;
    bool operator==(const RoomFlagsChanged&) const = default;
};

struct FriendList {
    std::vector<FriendInfo> friends;
    bool operator==(const FriendList&) const = default;
};

struct Pong {
    double clientTime = 0;
    double serverTime = 0;
    bool operator==(const Pong&) const = default;
};

// Sent just before the service closes the connection.
struct Goodbye {
    CloseReason reason = CloseReason::ProtocolViolation;
    std::string message;
    bool operator==(const Goodbye&) const = default;
};

// Every message. The alternative's index is its type code on the wire, so new
// kinds are only ever appended.
using Message = std::variant<Hello, JoinLobby, CreateRoom, JoinRoom, LeaveRoom, SetRoomFlags, SetMaster,
                             FindFriends, Ping, RoomPropertyChange, PlayerPropertyChange, RpcCall, Instantiation,
                             DestroyView, ViewState, CustomEvent, Welcome, JoinedLobby, RoomListUpdate,
                             LobbyStatistics, JoinedRoom, OperationFailed, LeftRoom, PlayerEntered, PlayerLeft,
                             MasterChanged, RoomFlagsChanged, FriendList, Pong, Goodbye>;

}  // namespace tavro::protocol
