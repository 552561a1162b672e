#pragma once

#include "platform/engine/event.h"
#include "platform/realtime/client_transport.h"
#include "platform/realtime/realtime_callbacks.h"
#include "platform/realtime/room_state.h"
#include "protocol/packet_pool.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace tavro::realtime {

using RpcHandler = std::function<void(const RpcArgs& args, const RpcInfo& info)>;
using ViewStateHandler = std::function<void(const RpcArgs& state, const RpcInfo& info)>;
using InstantiateHook = std::function<void(const InstantiateInfo& info)>;
using DestroyHook = std::function<void(int viewId)>;
using VoiceFrameHandler = std::function<void(const protocol::VoiceFrame& frame)>;

// The device's client of the room service. A plain object pumped by
// Service(now): it reads what the transport received, runs callbacks and call
// handlers in arrival order (unless the message queue is paused), keeps the
// clock in step with the service and sends what was queued.
class RealtimeClient {
 public:
  using TransportFactory = std::function<std::unique_ptr<ClientTransport>()>;

  explicit RealtimeClient(TransportFactory transportFactory);
  ~RealtimeClient();
  RealtimeClient(const RealtimeClient&) = delete;
  RealtimeClient& operator=(const RealtimeClient&) = delete;

  // The target hears every notice until the subscription is reset or
  // destroyed; the target is not owned and must outlive the subscription.
  [[nodiscard]] engine::Subscription AddCallbackTarget(RealtimeCallbacks& target);

  // ---- connection ----
  void SetNickName(std::string nickName);
  void SetUserId(std::string userId);
  void SetAppVersion(std::string appVersion);
  void SetTicket(std::string ticket);
  const std::string& NickName() const { return nickName_; }
  const std::string& UserId() const { return userId_; }
  const std::string& AppVersion() const { return appVersion_; }

  // Starts connecting with the values above; false when already connected or connecting.
  bool Connect();
  bool Reconnect();
  void Disconnect();
  ClientState State() const { return state_; }
  bool IsConnected() const { return state_ != ClientState::Disconnected; }
  bool IsConnectedAndReady() const;

  // Reads the transport, dispatches what is due and sends what is queued.
  void Service(double now);
  // Sends queued messages at once.
  void Flush();
  // While not running, received messages wait (and keep their order).
  void SetMessageQueueRunning(bool running) { queueRunning_ = running; }
  bool IsMessageQueueRunning() const { return queueRunning_; }

  // How long the connection outlives the application staying in the
  // background; past it the client disconnects (BackgroundTimeout). No limit
  // until one is set.
  void SetKeepAliveInBackground(double seconds) { keepAliveInBackground_ = seconds; }
  std::optional<double> KeepAliveInBackground() const { return keepAliveInBackground_; }
  // The application went to the background (true) or came back (false).
  void SetInBackground(bool inBackground);

  // ---- lobby ----
  bool JoinLobby();
  bool InLobby() const { return inLobby_; }
  int CountOfPlayers() const { return countOfPlayers_; }
  int CountOfRooms() const { return countOfRooms_; }

  // ---- rooms ----
  bool CreateRoom(const std::string& name, const RoomOptions& options);
  // A room with a password admits only the same text; the service refuses
  // anything else with ErrorCode::WrongPassword.
  bool JoinRoom(const std::string& name, const std::string& password = {});
  bool LeaveRoom();
  bool InRoom() const { return state_ == ClientState::InRoom; }
  const Room* CurrentRoom() const { return InRoom() ? &room_ : nullptr; }
  // The local player; outside a room its actor number is 0 and its table is
  // the one taken into the next room.
  const Player& LocalPlayer() const;
  // The room's players in actor-number order.
  std::vector<const Player*> PlayerList() const;
  const Player* GetPlayer(int actorNumber) const;
  bool IsMasterClient() const;
  const Player* MasterClient() const;
  // Hands the master role to another player; only the master may.
  bool SetMasterClient(int actorNumber);

  // ---- properties: single-key writes; the new value shows once the
  // service's notice has arrived, which the writer receives too ----
  bool SetRoomProperty(std::string key, PropertyValue value);
  bool SetPlayerProperty(int actorNumber, std::string key, PropertyValue value);
  bool SetLocalPlayerProperty(std::string key, PropertyValue value);
  bool SetRoomOpen(bool open);
  bool SetRoomVisible(bool visible);

  // ---- network objects and calls ----
  void SetInstantiateHook(InstantiateHook hook) { instantiateHook_ = std::move(hook); }
  void SetDestroyHook(DestroyHook hook) { destroyHook_ = std::move(hook); }
  // Creates a network object on every peer (and for later joiners); the local
  // copy is created at once. Returns its view id, or 0 outside a room.
  int Instantiate(const std::string& templateName, glm::vec3 position, glm::quat rotation, RpcArgs data = {});
  // Destroys one of this device's network objects everywhere.
  bool Destroy(int viewId);
  void DestroyOwnObjects();
  int ViewOwner(int viewId) const;
  bool IsMine(int viewId) const;

  void RegisterRpc(int viewId, std::string method, RpcHandler handler);
  void UnregisterView(int viewId);
  // Calls `method` on the view. To All (and AllBuffered) runs the handler here at once too.
  bool Rpc(int viewId, const std::string& method, RpcTarget target, RpcArgs args = {});
  bool RpcToPlayer(int viewId, const std::string& method, int actorNumber, RpcArgs args = {});

  // Unreliable object state (transform replication); only the owner's is applied.
  void SendViewState(int viewId, RpcArgs state);
  void SetViewStateHandler(int viewId, ViewStateHandler handler);

  // Opaque payloads for other services riding on the connection (voice has
  // frames of its own, below).
  bool RaiseEvent(std::uint8_t code, protocol::Bytes payload, RpcTarget target, int targetActor, bool reliable);

  // ---- voice: frames of the voice client, relayed by the service to the
  // other members of the room ----
  // Queues one frame on the unreliable channel; false outside a room.
  bool SendVoiceFrame(int talk, int sequence, const protocol::Bytes& payload);
  // Hears every voice frame of another member while in a room; one handler
  // at a time, an empty one stops listening.
  void SetVoiceFrameHandler(VoiceFrameHandler handler) { voiceHandler_ = std::move(handler); }

  // ---- clock and friends ----
  // The service's clock, seconds; agrees across devices within the network delay.
  double ServerTime() const;
  int RoundTripTime() const;  // milliseconds
  bool FindFriends(std::vector<std::string> userIds);
  const std::vector<FriendInfo>& FriendList() const { return friendList_; }

  // ---- private messages ----
  // Sends `text` to the player with backend id `toPlayerId`; the answer comes
  // as OnPrivateMessageResult with the returned id. None when not connected.
  std::optional<int> SendPrivateMessage(const std::string& toPlayerId, std::string text);
  // The players this device takes private messages from; kept and given to
  // the service again after every reconnect.
  void SetAcceptedSenders(std::vector<std::string> playerIds);
  // Whether the service has been given this device's accepted senders on the
  // current connection (an empty list is given only in place of an earlier one).
  bool AcceptedSendersGiven() const;

 private:
  void DisconnectFor(DisconnectCause cause);
  struct View {
    int owner = 0;
    bool instantiated = false;
    std::unordered_map<std::string, RpcHandler> rpcs;
    ViewStateHandler stateHandler;
  };
  struct TransportUp {};
  struct TransportDown {
    DisconnectCause cause;
  };
  using Incoming = std::variant<protocol::Message, TransportUp, TransportDown>;

  void Queue(const protocol::Message& message, protocol::Channel channel = protocol::Channel::Reliable);
  Incoming& PushIncoming();
  void DropWaiting();
  void ReadTransport();
  void DispatchQueue();
  void Apply(protocol::Message& message);
  void Apply(const TransportDown& down);
  void EnterRoom(protocol::JoinedRoom& joined);
  void ClearRoom();
  void DestroyLocally(int viewId);
  void RunLocally(int viewId, const std::string& method, const RpcArgs& args, double sentAt);
  void Invoke(const protocol::RpcCall& call);
  void OnPong(const protocol::Pong& pong);
  template <typename F>
  void Notify(F&& f);

  // Handlers of each kind of service message.
  void On(protocol::Welcome& m);
  void On(protocol::JoinedLobby& m);
  void On(protocol::RoomListUpdate& m);
  void On(protocol::LobbyStatistics& m);
  void On(protocol::JoinedRoom& m);
  void On(protocol::OperationFailed& m);
  void On(protocol::LeftRoom& m);
  void On(protocol::PlayerEntered& m);
  void On(protocol::PlayerLeft& m);
  void On(protocol::MasterChanged& m);
  void On(protocol::RoomFlagsChanged& m);
  void On(protocol::RoomPropertyChange& m);
  void On(protocol::PlayerPropertyChange& m);
  void On(protocol::RpcCall& m);
  void On(protocol::Instantiation& m);
  void On(protocol::DestroyView& m);
  void On(protocol::ViewState& m);
  void On(protocol::CustomEvent& m);
  void On(protocol::FriendList& m);
  void On(protocol::VoiceFrame& m);
  void On(protocol::Goodbye& m);
  void SendAcceptedSenders();
  void On(protocol::PrivateMessage& m);
  void On(protocol::PrivateMessageResult& m);

  TransportFactory transportFactory_;
  std::unique_ptr<ClientTransport> transport_;
  class CallbackTargets;
  std::shared_ptr<CallbackTargets> targets_;

  std::string nickName_;
  std::string userId_;
  std::string appVersion_;
  std::string ticket_;

  ClientState state_ = ClientState::Disconnected;
  bool transportUp_ = false;
  DisconnectCause pendingCause_ = DisconnectCause::None;
  bool inLobby_ = false;
  int countOfPlayers_ = 0;
  int countOfRooms_ = 0;
  bool queueRunning_ = true;
  std::optional<double> keepAliveInBackground_;
  std::optional<double> backgroundSince_;
  // Received items wait in incoming_[incomingHead_, incomingEnd_). Handled
  // slots are not destroyed but filled again, so a message decodes over an
  // earlier one and keeps its buffers; a deque, so that adding an item never
  // moves the one a handler is working on.
  std::deque<Incoming> incoming_;
  std::size_t incomingHead_ = 0;
  std::size_t incomingEnd_ = 0;
  std::uint64_t queueEpoch_ = 0;
  std::vector<std::pair<protocol::Channel, protocol::Packet>> outgoing_;
  protocol::PacketPool packets_;

  Room room_;
  Player localOutside_;  // the local player while outside a room
  int localActor_ = 0;
  std::unordered_map<int, View> views_;
  int nextViewIndex_ = 1;
  InstantiateHook instantiateHook_;
  DestroyHook destroyHook_;
  VoiceFrameHandler voiceHandler_;

  double now_ = 0;
  double nextPingAt_ = 0;
  bool clockSynced_ = false;
  double serverOffset_ = 0;
  double roundTrip_ = 0;
  std::vector<FriendInfo> friendList_;
  std::optional<std::vector<std::string>> acceptedSenders_;
  bool acceptedSendersGiven_ = false;  // on the current connection
  int nextPrivateMessageId_ = 1;
};

}  // namespace tavro::realtime
