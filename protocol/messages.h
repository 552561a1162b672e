#pragma once

#include "protocol/property_value.h"
#include "protocol/rpc_value.h"

#include <array>
#include <cstddef>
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
  InvalidRoomName = 32767,  // the name holds control characters
  WrongPassword = 32750,    // the room has a password and the join request did not carry it
};

enum class Operation : std::uint8_t { CreateRoom = 0, JoinRoom = 1 };

// Why the service closed a connection.
enum class CloseReason : std::uint8_t {
  InvalidTicket = 0,
  ProtocolViolation = 1,
  TooManyFaults = 2,
  ServerShutdown = 3,
  VersionRefused = 4,    // the application version is too long, or the service serves too many versions already
  DuplicateSession = 5,  // the same user connected again; the newer connection stays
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
  bool hasPassword = false;  // the password itself stays with the service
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
  static constexpr std::uint8_t kTypeCode = 0;
  std::string ticket;
  std::string nickName;
  std::string userId;
  std::string appVersion;
  bool operator==(const Hello&) const = default;
};

struct JoinLobby {
  static constexpr std::uint8_t kTypeCode = 1;
  bool operator==(const JoinLobby&) const = default;
};

struct CreateRoom {
  static constexpr std::uint8_t kTypeCode = 2;
  std::string name;
  int maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  PropertyTable properties;
  std::vector<std::string> lobbyProperties;
  PropertyTable playerProperties;  // the creator's own table, kept while outside a room
  std::string password;            // empty: anyone may join; never shown to anybody
  bool operator==(const CreateRoom&) const = default;
};

struct JoinRoom {
  static constexpr std::uint8_t kTypeCode = 3;
  std::string name;
  PropertyTable playerProperties;
  std::string password;  // what the player typed; compared by the service
  bool operator==(const JoinRoom&) const = default;
};

struct LeaveRoom {
  static constexpr std::uint8_t kTypeCode = 4;
  bool operator==(const LeaveRoom&) const = default;
};

struct SetRoomFlags {
  static constexpr std::uint8_t kTypeCode = 5;
  std::optional<bool> isOpen;
  std::optional<bool> isVisible;
  bool operator==(const SetRoomFlags&) const = default;
};

struct SetMaster {
  static constexpr std::uint8_t kTypeCode = 6;
  int actorNumber = 0;
  bool operator==(const SetMaster&) const = default;
};

struct FindFriends {
  static constexpr std::uint8_t kTypeCode = 7;
  std::vector<std::string> userIds;
  bool operator==(const FindFriends&) const = default;
};

struct Ping {
  static constexpr std::uint8_t kTypeCode = 8;
  double clientTime = 0;
  bool operator==(const Ping&) const = default;
};

// ---- both directions: the service overwrites `sender` from its own connection
// table before passing a message on; `serverTime` is the sender's reading of the
// service clock when it sent, which the service bounds by its own clock ----

struct RoomPropertyChange {
  static constexpr std::uint8_t kTypeCode = 9;
  int sender = 0;
  std::string key;
  PropertyValue value;
  bool operator==(const RoomPropertyChange&) const = default;
};

struct PlayerPropertyChange {
  static constexpr std::uint8_t kTypeCode = 10;
  int sender = 0;
  int actorNumber = 0;
  std::string key;
  PropertyValue value;
  bool operator==(const PlayerPropertyChange&) const = default;
};

struct RpcCall {
  static constexpr std::uint8_t kTypeCode = 11;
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
  static constexpr std::uint8_t kTypeCode = 12;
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
  static constexpr std::uint8_t kTypeCode = 13;
  int sender = 0;
  int viewId = 0;
  bool operator==(const DestroyView&) const = default;
};

// An object's replicated state (for example its transform), sent unreliably.
struct ViewState {
  static constexpr std::uint8_t kTypeCode = 14;
  int sender = 0;
  double serverTime = 0;
  int viewId = 0;
  RpcArgs state;
  bool operator==(const ViewState&) const = default;
};

// Opaque application payload of another service riding on the connection.
struct CustomEvent {
  static constexpr std::uint8_t kTypeCode = 15;
  int sender = 0;
  RpcTarget target = RpcTarget::Others;
  int targetActor = 0;
  std::uint8_t code = 0;
  Bytes payload;
  bool operator==(const CustomEvent&) const = default;
};

// One 20 ms Opus frame of a player's voice, always on the unreliable channel,
// relayed to the other members of the talker's room. `talk` numbers the
// talker's push-to-talk presses and `sequence` counts the frames of one press
// from 0; an empty payload closes the press, with `sequence` the number of
// frames it sent.
struct VoiceFrame {
  static constexpr std::uint8_t kTypeCode = 30;
  int sender = 0;
  int talk = 0;
  int sequence = 0;
  Bytes payload;
  bool operator==(const VoiceFrame&) const = default;
};

// ---- service to client ----

struct Welcome {
  static constexpr std::uint8_t kTypeCode = 16;
  std::string nickName;
  std::string userId;
  double serverTime = 0;
  bool operator==(const Welcome&) const = default;
};

struct JoinedLobby {
  static constexpr std::uint8_t kTypeCode = 17;
  bool operator==(const JoinedLobby&) const = default;
};

struct RoomListUpdate {
  static constexpr std::uint8_t kTypeCode = 18;
  std::vector<RoomInfo> rooms;
  bool operator==(const RoomListUpdate&) const = default;
};

struct LobbyStatistics {
  static constexpr std::uint8_t kTypeCode = 19;
  int playersOnline = 0;
  int rooms = 0;
  bool operator==(const LobbyStatistics&) const = default;
};

struct JoinedRoom {
  static constexpr std::uint8_t kTypeCode = 20;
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
  static constexpr std::uint8_t kTypeCode = 21;
  Operation operation = Operation::JoinRoom;
  ErrorCode code = ErrorCode::Ok;
  std::string message;
  bool operator==(const OperationFailed&) const = default;
};

struct LeftRoom {
  static constexpr std::uint8_t kTypeCode = 22;
  bool operator==(const LeftRoom&) const = default;
};

struct PlayerEntered {
  static constexpr std::uint8_t kTypeCode = 23;
  PlayerInfo player;
  bool operator==(const PlayerEntered&) const = default;
};

struct PlayerLeft {
  static constexpr std::uint8_t kTypeCode = 24;
  int actorNumber = 0;
  bool operator==(const PlayerLeft&) const = default;
};

struct MasterChanged {
  static constexpr std::uint8_t kTypeCode = 25;
  int actorNumber = 0;
  bool operator==(const MasterChanged&) const = default;
};

struct RoomFlagsChanged {
  static constexpr std::uint8_t kTypeCode = 26;
  bool isOpen = true;
  bool isVisible = true;
  bool operator==(const RoomFlagsChanged&) const = default;
};

struct FriendList {
  static constexpr std::uint8_t kTypeCode = 27;
  std::vector<FriendInfo> friends;
  bool operator==(const FriendList&) const = default;
};

struct Pong {
  static constexpr std::uint8_t kTypeCode = 28;
  double clientTime = 0;
  double serverTime = 0;
  bool operator==(const Pong&) const = default;
};

// Sent just before the service closes the connection.
struct Goodbye {
  static constexpr std::uint8_t kTypeCode = 29;
  CloseReason reason = CloseReason::ProtocolViolation;
  std::string message;
  bool operator==(const Goodbye&) const = default;
};

// ---- private messages between players, wherever each of them is ----

// Client to service: a message for the player with backend id `to`. The
// service stamps the sender from the connection's session ticket.
struct SendPrivateMessage {
  static constexpr std::uint8_t kTypeCode = 40;
  int requestId = 0;  // echoed in the result
  std::string to;
  std::string text;
  bool operator==(const SendPrivateMessage&) const = default;
};

// Client to service: the backend ids of the players this connection accepts
// private messages from (its friends); replaces the previous list.
struct SetAcceptedSenders {
  static constexpr std::uint8_t kTypeCode = 41;
  std::vector<std::string> playerIds;
  bool operator==(const SetAcceptedSenders&) const = default;
};

// Service to recipient: `from` and `fromName` are the sender's verified
// backend id and display name; `sentAt` the service's unix time in seconds.
struct PrivateMessage {
  static constexpr std::uint8_t kTypeCode = 42;
  std::string from;
  std::string fromName;
  std::string text;
  double sentAt = 0;
  bool operator==(const PrivateMessage&) const = default;
};

enum class PrivateMessageStatus : std::uint8_t {
  Delivered = 0,
  RecipientOffline = 1,  // no connection of the recipient accepts messages now
  Refused = 2,           // see the reason; not worth sending another way
};

// Service to sender: what became of one SendPrivateMessage.
struct PrivateMessageResult {
  static constexpr std::uint8_t kTypeCode = 43;
  int requestId = 0;
  PrivateMessageStatus status = PrivateMessageStatus::Delivered;
  std::string reason;
  double sentAt = 0;
  bool operator==(const PrivateMessageResult&) const = default;
};

// Every message. On the wire a message is named by its kind's kTypeCode, not by
// its place here, so kinds may be listed in any order; a code once given out is
// never changed or given to another kind, or peers would misread each other.
// The codes of kinds that were dropped stay out of use (kRetiredTypeCodes) and
// are refused as unknown.
using Message =
    std::variant<Hello, JoinLobby, CreateRoom, JoinRoom, LeaveRoom, SetRoomFlags, SetMaster, FindFriends, Ping,
                 RoomPropertyChange, PlayerPropertyChange, RpcCall, Instantiation, DestroyView, ViewState, CustomEvent,
                 Welcome, JoinedLobby, RoomListUpdate, LobbyStatistics, JoinedRoom, OperationFailed, LeftRoom,
                 PlayerEntered, PlayerLeft, MasterChanged, RoomFlagsChanged, FriendList, Pong, Goodbye, VoiceFrame,
                 SendPrivateMessage, SetAcceptedSenders, PrivateMessage, PrivateMessageResult>;

// Codes of kinds no longer sent: 31, the relayed voice frame, now a VoiceFrame
// stamped by the service.
inline constexpr std::array<std::uint8_t, 1> kRetiredTypeCodes{31};

// The type codes of a variant's alternatives, in alternative order.
template <typename Variant>
struct TypeCodeTable;
template <typename... Kinds>
struct TypeCodeTable<std::variant<Kinds...>> {
  static constexpr std::array<std::uint8_t, sizeof...(Kinds)> codes{Kinds::kTypeCode...};
};

// Whether no two entries of `codes` are the same.
template <std::size_t N>
constexpr bool TypeCodesAreDistinct(const std::array<std::uint8_t, N>& codes) {
  std::array<bool, 256> taken{};
  for (const std::uint8_t code : codes) {
    if (taken[code]) return false;
    taken[code] = true;
  }
  return true;
}

static_assert(TypeCodesAreDistinct(TypeCodeTable<Message>::codes), "two message kinds share a type code");

// Whether none of `codes` is one of `retired`.
template <std::size_t N, std::size_t R>
constexpr bool UsesNoRetiredTypeCode(const std::array<std::uint8_t, N>& codes,
                                     const std::array<std::uint8_t, R>& retired) {
  for (const std::uint8_t code : codes) {
    for (const std::uint8_t old : retired) {
      if (code == old) return false;
    }
  }
  return true;
}

static_assert(UsesNoRetiredTypeCode(TypeCodeTable<Message>::codes, kRetiredTypeCodes),
              "a message kind took a retired type code");

}  // namespace tavro::protocol
