/*
 * Keeps one device's session with the room service: connecting, lobby, rooms, players, networked
 * objects, calls and private messages. Service drives it: events read from the transport go into
 * an incoming queue, DispatchQueue hands them to the On handlers, and these update the room and
 * view tables before notifying the callback targets. Requests made in between are encoded into an
 * outgoing list that Flush sends, and most return at once, their outcome arriving later as a
 * message. state_ decides which requests are accepted, and a non-zero localActor_ marks that room_
 * holds a joined room. Pausing the queue holds back handlers and notices, but the transport is
 * still read.
 */
#include "platform/realtime/realtime_client.h"

#include "protocol/codec.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <type_traits>

namespace tavro::realtime {

using namespace protocol;

namespace {

// Measured on the time passed to Service, so pings can go out no more often than Service is
// called.
constexpr double kPingInterval = 1.0;
// Weight of a new clock sample; smooths jitter out of the server time estimate.
constexpr double kClockSmoothing = 0.2;

// What the application is told when the service closes the connection for `reason`.
DisconnectCause CauseOf(CloseReason reason) {
  // The last three reasons have no cause of their own and share the general one after the switch.
  switch (reason) {
    case CloseReason::InvalidTicket: return DisconnectCause::InvalidAuthentication;
    case CloseReason::VersionRefused: return DisconnectCause::VersionRefused;
    case CloseReason::DuplicateSession: return DisconnectCause::DuplicateSession;
    case CloseReason::ProtocolViolation:
    case CloseReason::TooManyFaults:
    case CloseReason::ServerShutdown: break;
  }
  return DisconnectCause::DisconnectByServerLogic;
}

}  // namespace

const char* ToString(DisconnectCause cause) {
  switch (cause) {
    case DisconnectCause::None: return "None";
    case DisconnectCause::DisconnectByClientLogic: return "DisconnectByClientLogic";
    case DisconnectCause::ExceptionOnConnect: return "ExceptionOnConnect";
    case DisconnectCause::InvalidAuthentication: return "InvalidAuthentication";
    case DisconnectCause::DisconnectByServerLogic: return "DisconnectByServerLogic";
    case DisconnectCause::ConnectionLost: return "ConnectionLost";
    case DisconnectCause::BackgroundTimeout: return "BackgroundTimeout";
    case DisconnectCause::VersionRefused: return "VersionRefused";
    case DisconnectCause::DuplicateSession: return "DuplicateSession";
  }
  return "Unknown";
}

// The listening targets in the order they subscribed. A target removed while
// a notice is being delivered is skipped from then on and swept afterwards;
// one added meanwhile hears that notice too (a match scene built by a join
// notice hears the rest of it).
class RealtimeClient::CallbackTargets final : public engine::detail::SubscriptionSource {
 public:
  // Ids start at 1 and rise without reuse, so a late Unsubscribe with an old id cannot remove a
  // newer target. The address is stored, so the target must stay alive until it is unsubscribed.
  std::uint64_t Add(RealtimeCallbacks& target) {
    entries_.push_back(Entry{++lastId_, &target});
    return lastId_;
  }

  void Unsubscribe(std::uint64_t id) override {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) return;
    // During a notice the entry is blanked instead of erased, because erasing would shift later
    // entries down and the running loop would skip one of them.
    if (notifyDepth_ > 0) {
      it->target = nullptr;
      swept_ = true;
    } else {
      entries_.erase(it);
    }
  }

  template <typename F>
  void Notify(F&& f) {
    // Counts nested notices: a handler may itself cause another one, for example through
    // RaiseEvent, and the sweep has to wait until the outermost loop is done with its indexes.
    ++notifyDepth_;
    // Goes by index and rereads the size on each pass, since a handler may add a target and make
    // the vector reallocate, which would invalidate iterators.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (RealtimeCallbacks* target = entries_[i].target) f(*target);
    }
    if (--notifyDepth_ == 0 && swept_) {
      std::erase_if(entries_, [](const Entry& e) { return e.target == nullptr; });
      swept_ = false;
    }
  }

 private:
  struct Entry {
    std::uint64_t id;
    RealtimeCallbacks* target;
  };
  std::vector<Entry> entries_;
  std::uint64_t lastId_ = 0;
  int notifyDepth_ = 0;
  bool swept_ = false;
};

RealtimeClient::RealtimeClient(TransportFactory transportFactory)
    : transportFactory_(std::move(transportFactory)), targets_(std::make_shared<CallbackTargets>()) {
  // localOutside_ stands for this player whenever there is no room. EnterRoom works out the same
  // flag for the player entries of a room.
  localOutside_.isLocal = true;
}

RealtimeClient::~RealtimeClient() = default;

engine::Subscription RealtimeClient::AddCallbackTarget(RealtimeCallbacks& target) {
  return engine::Subscription(targets_, targets_->Add(target));
}

template <typename F>
void RealtimeClient::Notify(F&& f) {
  // A notice may destroy this client (a handler leaving for another scene).
  auto keepAlive = targets_;
  // The local shared pointer holds the target list until the loop over it has finished, even when
  // the client's own pointer goes away during a handler.
  keepAlive->Notify(std::forward<F>(f));
}

// ---- connection ----

void RealtimeClient::SetNickName(std::string nickName) {
  nickName_ = std::move(nickName);
  localOutside_.nickName = nickName_;
}
void RealtimeClient::SetUserId(std::string userId) {
  userId_ = std::move(userId);
  localOutside_.userId = userId_;
}
void RealtimeClient::SetAppVersion(std::string appVersion) { appVersion_ = std::move(appVersion); }
void RealtimeClient::SetTicket(std::string ticket) { ticket_ = std::move(ticket); }

// Works only from Disconnected. It resets what belongs to a single connection; the user's name,
// ticket and properties carry over. Success here means that connecting has begun: OnConnected
// follows when the link is up, and OnConnectedToMaster when the service has sent its Welcome.
bool RealtimeClient::Connect() {
  if (state_ != ClientState::Disconnected) return false;
  transport_ = transportFactory_();
  // Set after the factory has returned, so a factory that throws, as the constructor of
  // EnetClientTransport can, leaves the client Disconnected and free to try again.
  state_ = ClientState::Connecting;
  transportUp_ = false;
  pendingCause_ = DisconnectCause::None;
  clockSynced_ = false;
  return true;
}

bool RealtimeClient::Reconnect() { return Connect(); }

void RealtimeClient::Disconnect() { DisconnectFor(DisconnectCause::DisconnectByClientLogic); }

void RealtimeClient::SetInBackground(bool inBackground) {
  if (!inBackground) {
    // Repeated calls with true keep the first start time, so they cannot put off the timeout. The
    // start is the time of the last Service call, not the moment of this one.
    backgroundSince_.reset();
  } else if (!backgroundSince_) {
    backgroundSince_ = now_;
  }
}

// Ends the connection from this side. Queued messages are flushed before the transport closes, and
// the room is cleared at once, but OnDisconnected waits in the queue for DispatchQueue. Does
// nothing when already disconnected.
void RealtimeClient::DisconnectFor(DisconnectCause cause) {
  if (state_ == ClientState::Disconnected) return;
  Flush();
  if (transport_) transport_->Disconnect();
  transport_.reset();
  // What is still waiting belongs to the connection that just ended.
  DropWaiting();
  // Tells a DispatchQueue loop further up the stack that its position was moved. If the handler of
  // slot 1 of 5 disconnects, head and end both become 5 and TransportDown goes into slot 5; the
  // loop sees the new epoch, does not advance, and handles slot 5 next. Advancing would lose the
  // disconnect notice.
  ++queueEpoch_;
  ClearRoom();
  inLobby_ = false;
  state_ = ClientState::Disconnected;
  PushIncoming() = TransportDown{cause};
}

bool RealtimeClient::IsConnectedAndReady() const {
  // False while Joining or Leaving, so Service sends no pings and FindFriends is refused until the
  // service has answered.
  return state_ == ClientState::ConnectedToMaster || state_ == ClientState::InRoom;
}

// One step of the client, to be called regularly with a clock in seconds that does not run
// backwards. Reading comes before dispatching, and flushing comes last, so what handlers queue in
// response leaves in the same call.
void RealtimeClient::Service(double now) {
  now_ = now;
  // Without a keep-alive limit the background never times out. With a limit of 60, going to the
  // background at 100 disconnects in the first Service call at 160 or later.
  if (backgroundSince_ && keepAliveInBackground_ && now_ - *backgroundSince_ >= *keepAliveInBackground_) {
    // Cleared first so that the timeout fires once and does not end a later connection straight
    // away.
    backgroundSince_.reset();
    DisconnectFor(DisconnectCause::BackgroundTimeout);
  }
  ReadTransport();
  DispatchQueue();
  if (transport_ && IsConnectedAndReady() && now_ >= nextPingAt_) {
    Queue(Ping{now_});
    nextPingAt_ = now_ + kPingInterval;
  }
  Flush();
}

void RealtimeClient::Flush() {
  if (transport_) {
    for (auto& [channel, packet] : outgoing_) transport_->Send(channel, std::move(packet));
    transport_->Flush();
  }
  // Cleared even without a transport: the packets were moved out or have nowhere to go, and must
  // not reach the next connection.
  outgoing_.clear();
}

// Encodes at once, so the caller may change or move its data afterwards. Without a transport the
// message is silently dropped, which can happen after the link is lost while state_ still shows
// the old state, because TransportDown has not been dispatched yet.
void RealtimeClient::Queue(const Message& message, Channel channel) {
  if (!transport_) return;
  outgoing_.emplace_back(channel, packets_.Encode(message));
}

// Slots from incomingHead_ up to incomingEnd_ are waiting; those past the end are left over from
// earlier use and are recycled. The returned slot may still hold an old item, so the caller must
// overwrite it or give it back by lowering incomingEnd_.
RealtimeClient::Incoming& RealtimeClient::PushIncoming() {
  if (incomingEnd_ == incoming_.size()) incoming_.emplace_back();
  return incoming_[incomingEnd_++];
}

void RealtimeClient::DropWaiting() {
  // Slots before the head may still be in a handler's hands; they are left alone.
  incomingHead_ = incomingEnd_;
}

// Polls until the transport has nothing more or is gone. Apart from the clock and the closing
// reason, results wait in the queue, so a paused queue loses nothing.
void RealtimeClient::ReadTransport() {
  while (transport_) {
    auto event = transport_->Poll();
    if (!event) break;
    switch (event->type) {
      case TransportEventType::Connected:
        transportUp_ = true;
        // First message of a connection: the other requests are refused while Connecting, and that
        // state lasts until the service answers with Welcome.
        Queue(Hello{ticket_, nickName_, userId_, appVersion_});
        PushIncoming() = TransportUp{};
        break;
      case TransportEventType::Message: {
        // Decoded straight into the queue's slot: no moves of the message afterwards.
        Incoming& slot = PushIncoming();
        if (!std::holds_alternative<Message>(slot)) slot.emplace<Message>();
        Message& message = std::get<Message>(slot);
        try {
          Decode(*event->packet, message);
        } catch (const DecodeError& error) {
          // Gives the slot back. It is still the last one, as nothing was pushed since, so the
          // queue is as it was before this message.
          --incomingEnd_;
          spdlog::warn("realtime: dropped a malformed message from the service: {}", error.what());
          break;
        }
        // The clock and the reason for a coming close are kept current even while paused.
        if (const auto* pong = std::get_if<Pong>(&message)) {
          OnPong(*pong);
          --incomingEnd_;
        } else if (const auto* goodbye = std::get_if<Goodbye>(&message)) {
          pendingCause_ = CauseOf(goodbye->reason);
          spdlog::warn("realtime: the service is closing the connection: {}", goodbye->message);
          --incomingEnd_;
        }
        break;
      }
      case TransportEventType::Disconnected: {
        DisconnectCause cause = pendingCause_;
        // A Goodbye received earlier gives the precise cause. Without one, a link that had been up
        // counts as lost and one that never came up as a failed connect.
        if (cause == DisconnectCause::None) {
          cause = transportUp_ ? DisconnectCause::ConnectionLost : DisconnectCause::ExceptionOnConnect;
        }
        // Resetting the transport also ends the loop. state_ and the room stay as they are until
        // TransportDown is dispatched, so messages that arrived before the loss are still handled
        // in their room.
        transport_.reset();
        outgoing_.clear();
        PushIncoming() = TransportDown{cause};
        break;
      }
    }
  }
}

// Handles waiting items in order until the queue is empty or a handler pauses it. The head moves
// on after the handler returns, so the slot in use is not treated as free meanwhile.
void RealtimeClient::DispatchQueue() {
  while (queueRunning_ && incomingHead_ != incomingEnd_) {
    // Handled in place and passed over afterwards; a handler may queue more or pause.
    Incoming& item = incoming_[incomingHead_];
    const std::uint64_t epoch = queueEpoch_;
    if (auto* message = std::get_if<Message>(&item)) {
      Apply(*message);
    } else if (std::holds_alternative<TransportUp>(item)) {
      Notify([](RealtimeCallbacks& t) { t.OnConnected(); });
    } else {
      Apply(std::get<TransportDown>(item));
    }
    // Disconnect() inside a handler drops the whole queue; then nothing is left to pass over.
    if (epoch == queueEpoch_) ++incomingHead_;
  }
  if (incomingHead_ == incomingEnd_) {
    // An emptied queue starts again at slot 0 and keeps its slots for reuse.
    incomingHead_ = incomingEnd_ = 0;
  } else if (incomingHead_ > 0) {
    // Paused part way: the handled slots go, the waiting ones keep their order.
    incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<std::ptrdiff_t>(incomingHead_));
    // With head 2 and end 5, the first two slots are erased, the end becomes 3 and the three
    // waiting items now start at 0.
    incomingEnd_ -= incomingHead_;
    incomingHead_ = 0;
  }
}

void RealtimeClient::Apply(const TransportDown& down) {
  // For a disconnect the application asked for, DisconnectFor has already cleaned up. Doing it
  // again here would undo a Connect made between that call and this notice by setting state_ back
  // to Disconnected.
  if (down.cause != DisconnectCause::DisconnectByClientLogic) {
    ClearRoom();
    inLobby_ = false;
    state_ = ClientState::Disconnected;
    spdlog::info("realtime: disconnected ({})", ToString(down.cause));
  }
  Notify([&](RealtimeCallbacks& t) { t.OnDisconnected(down.cause); });
}

void RealtimeClient::Apply(Message& message) {
  std::visit(
      [this](auto& body) {
        // Decided at compile time for each message type: those with an On overload are handled,
        // the rest are logged. A new message from the service therefore needs its own On, or it
        // ends up as this warning.
        if constexpr (requires { On(body); }) {
          On(body);
        } else {
          spdlog::warn("realtime: ignored a message of type {} that only the service accepts",
                       static_cast<int>(std::remove_reference_t<decltype(body)>::kTypeCode));
        }
      },
      message);
}

// Estimates the service's clock, taking the pong's time as read halfway through the round trip. A
// ping sent at 10.0 and answered at 10.1 with server time 50.0 gives a round trip of 0.1 and an
// offset of 50.0 + 0.05 - 10.1 = 39.95, so ServerTime() reads 50.05.
void RealtimeClient::OnPong(const Pong& pong) {
  const double roundTrip = now_ - pong.clientTime;
  // Happens when the clock passed to Service was set back; such a sample would spoil the estimate.
  if (roundTrip < 0) return;
  const double offset = pong.serverTime + roundTrip / 2 - now_;
  if (!clockSynced_) {
    clockSynced_ = true;
    roundTrip_ = roundTrip;
    serverOffset_ = offset;
  } else {
    // Moves a fifth of the way to the new sample: from 0.10, a sample of 0.20 gives 0.12.
    roundTrip_ += kClockSmoothing * (roundTrip - roundTrip_);
    serverOffset_ += kClockSmoothing * (offset - serverOffset_);
  }
}

double RealtimeClient::ServerTime() const { return now_ + serverOffset_; }

// In milliseconds, rounded to the nearest: 0.0456 s gives 46.
int RealtimeClient::RoundTripTime() const { return static_cast<int>(roundTrip_ * 1000.0 + 0.5); }

// ---- lobby and rooms ----

bool RealtimeClient::JoinLobby() {
  // inLobby_ turns true when the service's JoinedLobby is handled, not here.
  if (state_ != ClientState::ConnectedToMaster || inLobby_) return false;
  Queue(protocol::JoinLobby{});
  return true;
}

bool RealtimeClient::CreateRoom(const std::string& name, const RoomOptions& options) {
  if (state_ != ClientState::ConnectedToMaster) return false;
  Queue(protocol::CreateRoom{name, options.maxPlayers, options.isOpen, options.isVisible, options.properties,
                             options.lobbyProperties, localOutside_.properties, options.password});
  // Joining blocks further create and join requests until JoinedRoom or OperationFailed is
  // handled.
  state_ = ClientState::Joining;
  return true;
}

bool RealtimeClient::JoinRoom(const std::string& name, const std::string& password) {
  if (state_ != ClientState::ConnectedToMaster) return false;
  Queue(protocol::JoinRoom{name, localOutside_.properties, password});
  state_ = ClientState::Joining;
  return true;
}

bool RealtimeClient::LeaveRoom() {
  if (state_ != ClientState::InRoom) return false;
  Queue(protocol::LeaveRoom{});
  // The room's data stays readable until LeftRoom arrives and On(LeftRoom) clears it.
  state_ = ClientState::Leaving;
  return true;
}

const Player& RealtimeClient::LocalPlayer() const {
  // While localActor_ is set, room_.players must hold an entry for it, or at() throws. The
  // reference goes stale when the room is entered or left, so it should not be kept.
  if (localActor_ != 0) return room_.players.at(localActor_);
  return localOutside_;
}

// The pointers lead into room_.players and dangle once a player leaves or the room is cleared.
// Outside a room the list is empty.
std::vector<const Player*> RealtimeClient::PlayerList() const {
  std::vector<const Player*> list;
  if (localActor_ == 0) return list;
  list.reserve(room_.players.size());
  for (const auto& [actor, player] : room_.players) list.push_back(&player);
  return list;
}

const Player* RealtimeClient::GetPlayer(int actorNumber) const {
  if (localActor_ == 0) return nullptr;
  const auto it = room_.players.find(actorNumber);
  return it == room_.players.end() ? nullptr : &it->second;
}

bool RealtimeClient::IsMasterClient() const { return localActor_ != 0 && room_.masterActor == localActor_; }

const Player* RealtimeClient::MasterClient() const { return GetPlayer(room_.masterActor); }

bool RealtimeClient::SetMasterClient(int actorNumber) {
  if (!InRoom() || !IsMasterClient() || GetPlayer(actorNumber) == nullptr) return false;
  Queue(SetMaster{actorNumber});
  return true;
}

// Only sends the request; the local table changes when On(RoomPropertyChange) handles a change
// from the service, so reading the property right after this call still gives the old value.
bool RealtimeClient::SetRoomProperty(std::string key, PropertyValue value) {
  if (!InRoom()) return false;
  Queue(RoomPropertyChange{localActor_, std::move(key), std::move(value)});
  return true;
}

bool RealtimeClient::SetPlayerProperty(int actorNumber, std::string key, PropertyValue value) {
  if (!InRoom()) {
    // Outside a room 0 stands for the local player. This call and SetLocalPlayerProperty hand over
    // to each other on opposite results of InRoom(), so they do not loop.
    if (actorNumber != 0) return false;
    return SetLocalPlayerProperty(std::move(key), std::move(value));
  }
  if (GetPlayer(actorNumber) == nullptr) return false;
  Queue(PlayerPropertyChange{localActor_, actorNumber, std::move(key), std::move(value)});
  return true;
}

bool RealtimeClient::SetLocalPlayerProperty(std::string key, PropertyValue value) {
  if (InRoom()) return SetPlayerProperty(localActor_, std::move(key), std::move(value));
  if (localActor_ != 0) return false;  // joining or leaving: the room's table is in flux
  localOutside_.properties.insert_or_assign(std::move(key), std::move(value));
  return true;
}

bool RealtimeClient::SetRoomOpen(bool open) {
  if (!InRoom()) return false;
  // The flag left as nullopt is the one this request does not name.
  Queue(SetRoomFlags{open, std::nullopt});
  return true;
}

bool RealtimeClient::SetRoomVisible(bool visible) {
  if (!InRoom()) return false;
  Queue(SetRoomFlags{std::nullopt, visible});
  return true;
}

bool RealtimeClient::FindFriends(std::vector<std::string> userIds) {
  if (!IsConnectedAndReady() || userIds.empty()) return false;
  Queue(protocol::FindFriends{std::move(userIds)});
  return true;
}

// ---- network objects and calls ----

int RealtimeClient::ViewOwner(int viewId) const {
  const auto it = views_.find(viewId);
  return it == views_.end() ? 0 : it->second.owner;
}

// The check for 0 matters: outside a room localActor_ is 0 and ViewOwner also gives 0 for an
// unknown view, so the comparison alone would claim that view.
bool RealtimeClient::IsMine(int viewId) const { return localActor_ != 0 && ViewOwner(viewId) == localActor_; }

// Creates a networked object owned by this player and returns its view id, or 0 when not in a room
// or when no id is free. The creation message and the local hook receive the same id, position,
// rotation and data.
int RealtimeClient::Instantiate(const std::string& templateName, glm::vec3 position, glm::quat rotation, RpcArgs data) {
  if (!InRoom()) return 0;
  int viewId = 0;
  for (int tries = 1; tries < kViewIdsPerActor && viewId == 0; ++tries) {
    // Each actor has its own block of ids. If kViewIdsPerActor were 1000, actor 3 would use 3001
    // to 3999, and after index 999 the next is 999 % 999 + 1 = 1. Index 0 is left out, and ids
    // still in views_ are passed over.
    const int candidate = localActor_ * kViewIdsPerActor + nextViewIndex_;
    nextViewIndex_ = nextViewIndex_ % (kViewIdsPerActor - 1) + 1;
    if (!views_.contains(candidate)) viewId = candidate;
  }
  if (viewId == 0) {
    spdlog::error("realtime: no free view id left for actor {}", localActor_);
    return 0;
  }
  View& view = views_[viewId];
  view.owner = localActor_;
  view.instantiated = true;
  // Sent before the local copy exists, so calls it makes while being created follow it.
  Queue(Instantiation{localActor_, ServerTime(), viewId, templateName, position, rotation, data});
  if (instantiateHook_) {
    instantiateHook_(InstantiateInfo{templateName, viewId, localActor_, true, position, rotation, std::move(data)});
  }
  return viewId;
}

bool RealtimeClient::Destroy(int viewId) {
  const auto it = views_.find(viewId);
  // Views that were merely registered for calls, and objects of other players, cannot be destroyed
  // here; On(DestroyView) makes the matching ownership check for messages from peers.
  if (!InRoom() || it == views_.end() || !it->second.instantiated || it->second.owner != localActor_) return false;
  Queue(DestroyView{localActor_, viewId});
  DestroyLocally(viewId);
  return true;
}

// Ids are collected first because Destroy erases from views_, which must not happen while
// iterating over it. Sorting makes the order of destruction ascending by id, whatever order the
// table has.
void RealtimeClient::DestroyOwnObjects() {
  std::vector<int> own;
  for (const auto& [viewId, view] : views_) {
    if (view.instantiated && view.owner == localActor_) own.push_back(viewId);
  }
  std::sort(own.begin(), own.end());
  for (int viewId : own) Destroy(viewId);
}

void RealtimeClient::DestroyLocally(int viewId) {
  // The entry goes before the hook runs, so a hook that calls UnregisterView or Destroy for the
  // same id finds nothing and the hook cannot run twice.
  if (views_.erase(viewId) == 0) return;
  if (destroyHook_) destroyHook_(viewId);
}

void RealtimeClient::RegisterRpc(int viewId, std::string method, RpcHandler handler) {
  // Creates the entry when the id is unknown, so handlers can be registered for views that were
  // not instantiated. Registering the same method again replaces its handler.
  views_[viewId].rpcs.insert_or_assign(std::move(method), std::move(handler));
}

void RealtimeClient::UnregisterView(int viewId) {
  const auto it = views_.find(viewId);
  if (it == views_.end()) return;
  // An instantiated view loses its handlers but keeps its entry, which still records the owner,
  // reserves the id and is needed for Destroy. A view that was only registered has nothing else to
  // keep.
  if (it->second.instantiated) {
    it->second.rpcs.clear();
    it->second.stateHandler = nullptr;
  } else {
    views_.erase(it);
  }
}

void RealtimeClient::RunLocally(int viewId, const std::string& method, const RpcArgs& args, double sentAt) {
  Invoke(RpcCall{localActor_, sentAt, RpcTarget::All, 0, viewId, method, args});
}

void RealtimeClient::Invoke(const RpcCall& call) {
  const auto view = views_.find(call.viewId);
  if (view == views_.end()) {
    spdlog::warn("realtime: call {} for unknown view {}", call.method, call.viewId);
    return;
  }
  const auto handler = view->second.rpcs.find(call.method);
  if (handler == view->second.rpcs.end()) {
    spdlog::warn("realtime: view {} has no handler for call {}", call.viewId, call.method);
    return;
  }
  // A peer chooses the arguments; a handler that rejects them must not take the device down.
  try {
    handler->second(call.args, RpcInfo{call.sender, call.serverTime, call.viewId});
  } catch (const std::exception& error) {
    spdlog::error("realtime: call {} on view {} from actor {} failed: {}", call.method, call.viewId, call.sender,
                  error.what());
  }
}

// Returns true when the call was accepted, which does not tell whether a handler ran anywhere.
// Local and remote receivers get the same sentAt.
bool RealtimeClient::Rpc(int viewId, const std::string& method, RpcTarget target, RpcArgs args) {
  if (!InRoom()) return false;
  const double sentAt = ServerTime();
  switch (target) {
    case RpcTarget::All:
    case RpcTarget::AllBuffered:
      // Queued before running locally, so calls made by the local handler come after this one on
      // the wire. The arguments are copied here because the local run still needs them.
      Queue(RpcCall{localActor_, sentAt, target, 0, viewId, method, args});
      RunLocally(viewId, method, args, sentAt);
      return true;
    case RpcTarget::Others:
      Queue(RpcCall{localActor_, sentAt, target, 0, viewId, method, std::move(args)});
      return true;
    case RpcTarget::MasterClient:
      // The master calls itself directly, without a trip through the service.
      if (IsMasterClient()) {
        RunLocally(viewId, method, args, sentAt);
      } else {
        Queue(RpcCall{localActor_, sentAt, target, 0, viewId, method, std::move(args)});
      }
      return true;
    case RpcTarget::Player: return false;  // needs a player: RpcToPlayer
  }
  return false;
}

bool RealtimeClient::RpcToPlayer(int viewId, const std::string& method, int actorNumber, RpcArgs args) {
  if (!InRoom() || GetPlayer(actorNumber) == nullptr) return false;
  const double sentAt = ServerTime();
  if (actorNumber == localActor_) {
    RunLocally(viewId, method, args, sentAt);
  } else {
    Queue(RpcCall{localActor_, sentAt, RpcTarget::Player, actorNumber, viewId, method, std::move(args)});
  }
  return true;
}

void RealtimeClient::SendViewState(int viewId, RpcArgs state) {
  if (!InRoom() || !IsMine(viewId)) return;
  // Unreliable, as a lost state is made up for by the next one sent.
  Queue(ViewState{localActor_, ServerTime(), viewId, std::move(state)}, Channel::Unreliable);
}

void RealtimeClient::SetViewStateHandler(int viewId, ViewStateHandler handler) {
  // An empty handler clears the existing one but does not create an entry for an unknown view.
  if (handler) {
    views_[viewId].stateHandler = std::move(handler);
  } else if (const auto it = views_.find(viewId); it != views_.end()) {
    it->second.stateHandler = nullptr;
  }
}

bool RealtimeClient::RaiseEvent(std::uint8_t code, Bytes payload, RpcTarget target, int targetActor, bool reliable) {
  if (!InRoom()) return false;
  Queue(CustomEvent{localActor_, target, targetActor, code, payload},
        reliable ? Channel::Reliable : Channel::Unreliable);
  // The sender's own copy is delivered directly, before this call returns and even while the queue
  // is paused.
  if (target == RpcTarget::All || (target == RpcTarget::Player && targetActor == localActor_)) {
    Notify([&](RealtimeCallbacks& t) { t.OnEvent(code, payload, localActor_); });
  }
  return true;
}

bool RealtimeClient::SendVoiceFrame(int talk, int sequence, const Bytes& payload) {
  if (!InRoom()) return false;
  Queue(VoiceFrame{localActor_, talk, sequence, payload}, Channel::Unreliable);
  return true;
}

// ---- room state ----

void RealtimeClient::EnterRoom(JoinedRoom& joined) {
  // Starts from an empty room so that nothing of an earlier one remains. The strings and tables
  // are moved out of the message, which must not be read for them afterwards.
  room_ = Room{};
  room_.name = std::move(joined.name);
  room_.maxPlayers = joined.maxPlayers;
  room_.isOpen = joined.isOpen;
  room_.isVisible = joined.isVisible;
  room_.properties = std::move(joined.properties);
  room_.lobbyProperties = std::move(joined.lobbyProperties);
  room_.masterActor = joined.masterActor;
  for (auto& info : joined.players) {
    Player player{info.actorNumber,
                  std::move(info.nickName),
                  std::move(info.userId),
                  std::move(info.properties),
                  info.actorNumber == joined.localActor,
                  info.actorNumber == joined.masterActor};
    room_.players.insert_or_assign(player.actorNumber, std::move(player));
  }
  localActor_ = joined.localActor;
  nextViewIndex_ = 1;
  state_ = ClientState::InRoom;
  inLobby_ = false;
}

void RealtimeClient::ClearRoom() {
  // Makes a second call harmless: DisconnectFor clears the room, and handling its TransportDown
  // may do so again.
  if (localActor_ == 0) return;
  std::vector<int> objects;
  for (const auto& [viewId, view] : views_) {
    if (view.instantiated) objects.push_back(viewId);
  }
  std::sort(objects.begin(), objects.end());
  // Runs while the player table and localActor_ are still in place, so destroy hooks can look up
  // players. Views that were only registered stay in views_.
  for (int viewId : objects) DestroyLocally(viewId);
  // The local table is kept and taken into the next room.
  localOutside_ = room_.players.at(localActor_);
  localOutside_.actorNumber = 0;
  localOutside_.isMasterClient = false;
  room_ = Room{};
  localActor_ = 0;
}

// ---- handlers ----

void RealtimeClient::On(Welcome& m) {
  nickName_ = m.nickName;
  userId_ = m.userId;
  localOutside_.nickName = m.nickName;
  localOutside_.userId = m.userId;
  // A first guess that ignores travel time. clockSynced_ stays false, so the first pong replaces
  // it outright instead of being blended in.
  if (!clockSynced_) serverOffset_ = m.serverTime - now_;
  // Makes the first ping due in this same Service call, as the ping check follows dispatching.
  nextPingAt_ = now_;
  state_ = ClientState::ConnectedToMaster;
  // A new connection has not been told the list yet. This must come before SendAcceptedSenders,
  // which uses the flag to decide whether an empty list is worth sending.
  acceptedSendersGiven_ = false;
  if (acceptedSenders_) SendAcceptedSenders();
  spdlog::info("realtime: connected as {}", nickName_);
  Notify([](RealtimeCallbacks& t) { t.OnConnectedToMaster(); });
}

void RealtimeClient::On(JoinedLobby&) {
  inLobby_ = true;
  Notify([](RealtimeCallbacks& t) { t.OnJoinedLobby(); });
}

void RealtimeClient::On(RoomListUpdate& m) {
  Notify([&](RealtimeCallbacks& t) { t.OnRoomListUpdate(m.rooms); });
}

void RealtimeClient::On(LobbyStatistics& m) {
  countOfPlayers_ = m.playersOnline;
  countOfRooms_ = m.rooms;
  Notify([](RealtimeCallbacks& t) { t.OnLobbyStatisticsUpdate(); });
}

void RealtimeClient::On(JoinedRoom& m) {
  if (state_ != ClientState::Joining) {
    spdlog::warn("realtime: joined room {} without asking", m.name);
  }
  const bool created = m.created;
  EnterRoom(m);
  if (created) Notify([](RealtimeCallbacks& t) { t.OnCreatedRoom(); });
  Notify([](RealtimeCallbacks& t) { t.OnJoinedRoom(); });
}

void RealtimeClient::On(OperationFailed& m) {
  // Changed before the notice so that a handler may create or join another room right away.
  if (state_ == ClientState::Joining) state_ = ClientState::ConnectedToMaster;
  if (m.operation == Operation::CreateRoom) {
    Notify([&](RealtimeCallbacks& t) { t.OnCreateRoomFailed(m.code, m.message); });
  } else {
    Notify([&](RealtimeCallbacks& t) { t.OnJoinRoomFailed(m.code, m.message); });
  }
}

void RealtimeClient::On(LeftRoom&) {
  ClearRoom();
  // Set before the notices, so handlers can already join a lobby or another room.
  // OnConnectedToMaster is given again because the client is back in the state that Welcome first
  // put it in.
  state_ = ClientState::ConnectedToMaster;
  Notify([](RealtimeCallbacks& t) { t.OnLeftRoom(); });
  Notify([](RealtimeCallbacks& t) { t.OnConnectedToMaster(); });
}

void RealtimeClient::On(PlayerEntered& m) {
  if (localActor_ == 0) return;
  Player player{m.player.actorNumber,
                std::move(m.player.nickName),
                std::move(m.player.userId),
                std::move(m.player.properties),
                false,
                m.player.actorNumber == room_.masterActor};
  const auto [it, added] = room_.players.insert_or_assign(player.actorNumber, std::move(player));
  Notify([&entered = it->second](RealtimeCallbacks& t) { t.OnPlayerEnteredRoom(entered); });
}

void RealtimeClient::On(PlayerLeft& m) {
  const auto it = room_.players.find(m.actorNumber);
  if (localActor_ == 0 || it == room_.players.end()) return;
  std::vector<int> objects;
  for (const auto& [viewId, view] : views_) {
    if (view.instantiated && view.owner == m.actorNumber) objects.push_back(viewId);
  }
  std::sort(objects.begin(), objects.end());
  // The leaving player is still in the table here, so destroy hooks can look up the owner.
  for (int viewId : objects) DestroyLocally(viewId);
  // Moved out before erasing, so the notice can still describe the player while lookups no longer
  // find them.
  const Player gone = std::move(it->second);
  room_.players.erase(it);
  Notify([&](RealtimeCallbacks& t) { t.OnPlayerLeftRoom(gone); });
}

void RealtimeClient::On(MasterChanged& m) {
  if (localActor_ == 0) return;
  room_.masterActor = m.actorNumber;
  // Rewrites the flag for the whole table, which clears it on the previous master too.
  for (auto& [actor, player] : room_.players) player.isMasterClient = actor == m.actorNumber;
  if (const Player* master = GetPlayer(m.actorNumber)) {
    Notify([&](RealtimeCallbacks& t) { t.OnMasterClientSwitched(*master); });
  }
}

void RealtimeClient::On(RoomFlagsChanged& m) {
  room_.isOpen = m.isOpen;
  room_.isVisible = m.isVisible;
}

void RealtimeClient::On(RoomPropertyChange& m) {
  if (localActor_ == 0) return;
  // Copied here because the key and value are moved into the notice's table on the next line.
  room_.properties.insert_or_assign(m.key, m.value);
  const PropertyTable changed{{std::move(m.key), std::move(m.value)}};
  Notify([&](RealtimeCallbacks& t) { t.OnRoomPropertiesUpdate(changed); });
}

void RealtimeClient::On(PlayerPropertyChange& m) {
  const auto it = room_.players.find(m.actorNumber);
  if (localActor_ == 0 || it == room_.players.end()) return;
  it->second.properties.insert_or_assign(m.key, m.value);
  const PropertyTable changed{{std::move(m.key), std::move(m.value)}};
  Notify([&](RealtimeCallbacks& t) { t.OnPlayerPropertiesUpdate(it->second, changed); });
}

void RealtimeClient::On(RpcCall& m) {
  if (localActor_ != 0) Invoke(m);
}

void RealtimeClient::On(Instantiation& m) {
  if (localActor_ == 0) return;
  const auto existing = views_.find(m.viewId);
  // A repeated creation is ignored. An entry made earlier by RegisterRpc is not instantiated, so
  // it is taken over below and keeps its handlers.
  if (existing != views_.end() && existing->second.instantiated) return;
  View& view = views_[m.viewId];
  view.owner = m.owner;
  view.instantiated = true;
  if (!instantiateHook_) return;
  try {
    instantiateHook_(InstantiateInfo{std::move(m.templateName), m.viewId, m.owner, m.owner == localActor_, m.position,
                                     m.rotation, std::move(m.data)});
  } catch (const std::exception& error) {
    spdlog::error("realtime: creating view {} for actor {} failed: {}", m.viewId, m.owner, error.what());
  }
}

void RealtimeClient::On(DestroyView& m) {
  const auto it = views_.find(m.viewId);
  if (it == views_.end() || !it->second.instantiated || it->second.owner != m.sender) return;
  DestroyLocally(m.viewId);
}

void RealtimeClient::On(ViewState& m) {
  const auto it = views_.find(m.viewId);
  // State is taken from the view's owner alone; one sent by another actor is dropped without a log
  // line.
  if (it == views_.end() || it->second.owner != m.sender || !it->second.stateHandler) return;
  try {
    it->second.stateHandler(m.state, RpcInfo{m.sender, m.serverTime, m.viewId});
  } catch (const std::exception& error) {
    spdlog::error("realtime: state of view {} from actor {} rejected: {}", m.viewId, m.sender, error.what());
  }
}

void RealtimeClient::On(CustomEvent& m) {
  if (localActor_ == 0) return;
  Notify([&](RealtimeCallbacks& t) { t.OnEvent(m.code, m.payload, m.sender); });
}

void RealtimeClient::On(protocol::FriendList& m) {
  friendList_ = std::move(m.friends);
  Notify([&](RealtimeCallbacks& t) { t.OnFriendListUpdate(friendList_); });
}

void RealtimeClient::On(VoiceFrame& m) {
  // A player's own frames are dropped, so they do not hear themselves.
  if (localActor_ == 0 || m.sender == localActor_ || !voiceHandler_) return;
  voiceHandler_(m);
}

// ReadTransport deals with Goodbye and gives its slot back. The empty overload keeps Apply from
// treating the type as one meant for the service.
void RealtimeClient::On(Goodbye&) {}

std::optional<int> RealtimeClient::SendPrivateMessage(const std::string& toPlayerId, std::string text) {
  // Works from Welcome on, in a room or not, including while joining or leaving. The id rises by
  // one per message, and returning it lets the caller tell its messages apart.
  if (state_ == ClientState::Disconnected || state_ == ClientState::Connecting) return std::nullopt;
  const int id = nextPrivateMessageId_++;
  Queue(protocol::SendPrivateMessage{id, toPlayerId, std::move(text)});
  return id;
}

void RealtimeClient::SetAcceptedSenders(std::vector<std::string> playerIds) {
  // Kept across connections: if it cannot be sent now, On(Welcome) sends it, and it does so again
  // after each reconnect.
  acceptedSenders_ = std::move(playerIds);
  if (state_ != ClientState::Disconnected && state_ != ClientState::Connecting) SendAcceptedSenders();
}

bool RealtimeClient::AcceptedSendersGiven() const {
  // The flag keeps its old value after a disconnect until the next Welcome, so the state has to be
  // checked as well.
  return acceptedSendersGiven_ && state_ != ClientState::Disconnected && state_ != ClientState::Connecting;
}

void RealtimeClient::SendAcceptedSenders() {
  // A connection that never named anyone takes no messages already, so an
  // empty list is only worth sending in place of an earlier one.
  if (acceptedSenders_->empty() && !acceptedSendersGiven_) return;
  Queue(protocol::SetAcceptedSenders{*acceptedSenders_});
  acceptedSendersGiven_ = true;
}

void RealtimeClient::On(PrivateMessage& m) {
  Notify([&](RealtimeCallbacks& t) { t.OnPrivateMessage(m); });
}

void RealtimeClient::On(PrivateMessageResult& m) {
  Notify([&](RealtimeCallbacks& t) { t.OnPrivateMessageResult(m); });
}

}  // namespace tavro::realtime
