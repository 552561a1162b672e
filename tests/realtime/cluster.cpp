/*
 * Drives several realtime clients and one in-process room service from a single simulated clock
 * and turns what the clients report into plain lines a test can compare. AddDevice builds a client
 * and wires its callbacks and hooks to its own Recorder, Connected brings it online, and Gather
 * puts connected devices into one room. Waiting is built on Step, which moves the shared clock and
 * then lets the service and the clients act, so nothing happens between two steps except what the
 * test itself calls.
 */
#include "cluster.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tavro::realtime::testing {

void Recorder::OnDisconnected(DisconnectCause cause) {
  // Tests wait on this optional. It is not cleared on a reconnect, so it keeps the last cause.
  disconnected = cause;
  lines.push_back(fmt::format("disconnected {}", ToString(cause)));
}

void Recorder::OnCreateRoomFailed(ErrorCode code, const std::string& message) {
  lines.push_back(fmt::format("create failed {} {}", static_cast<int>(code), message));
}

void Recorder::OnJoinedRoom() {
  lines.push_back("joined");
  // Runs inside the client's callback, so a test can act before the client delivers what follows
  // the join.
  if (onJoinedRoom) onJoinedRoom();
}

void Recorder::OnJoinRoomFailed(ErrorCode code, const std::string& message) {
  lines.push_back(fmt::format("join failed {} {}", static_cast<int>(code), message));
}

void Recorder::OnPlayerEnteredRoom(const Player& player) {
  lines.push_back(fmt::format("entered {} {}", player.actorNumber, player.nickName));
}

void Recorder::OnPlayerLeftRoom(const Player& player) {
  lines.push_back(fmt::format("player left {} {}", player.actorNumber, player.nickName));
}

void Recorder::OnMasterClientSwitched(const Player& master) {
  lines.push_back(fmt::format("master {}", master.actorNumber));
}

void Recorder::OnRoomPropertiesUpdate(const PropertyTable& changed) {
  // One line per changed key, so an empty table logs nothing. String values appear in quotes, as
  // in room RoundState="BeforeRound".
  for (const auto& [key, value] : changed) lines.push_back(fmt::format("room {}={}", key, protocol::ToString(value)));
}

void Recorder::OnPlayerPropertiesUpdate(const Player& target, const PropertyTable& changed) {
  for (const auto& [key, value] : changed) {
    lines.push_back(fmt::format("player {} {}={}", target.actorNumber, key, protocol::ToString(value)));
  }
}

void Recorder::OnFriendListUpdate(const std::vector<FriendInfo>& friends) {
  for (const auto& f : friends) {
    lines.push_back(fmt::format("friend {} online={} inRoom={} room={}", f.userId, f.isOnline, f.isInRoom, f.roomName));
  }
}

std::vector<std::string> Recorder::Matching(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    // Choose prefixes with care: "player" matches departures and property lines alike, "player
    // left" only departures.
    if (line.starts_with(prefix)) out.push_back(line);
  }
  return out;
}

bool Recorder::Saw(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

void Device::Listen(int viewId, const std::string& method) {
  // The handler keeps a pointer to this device and its own copy of the method name, so the device
  // must not move while the client can call it.
  client->RegisterRpc(viewId, method, [this, method](const RpcArgs& args, const RpcInfo& info) {
    recorder.lines.push_back(fmt::format("rpc {} {} from {}", method, protocol::ToString(args), info.sender));
  });
}

namespace {

roomd::RoomServiceSettings ServiceSettings(const protocol::TicketKeyPair& keys) {
  roomd::RoomServiceSettings settings;
  settings.ticketKey = keys.publicKey;
  // Ticket expiry is judged against this constant, so neither the real date nor simulated time
  // affects it.
  settings.unixNow = [] { return Cluster::kUnixNow; };
  return settings;
}

}  // namespace

// The keys must be initialised before rooms_, whose settings read them; the declaration order in
// the class ensures that. The fixed seed gives the same keys in each run.
Cluster::Cluster(protocol::LinkConditions link, std::uint32_t seed)
    : keys_(protocol::TicketKeyPairFromSeed(protocol::TicketSeed{42})), rooms_(seed, link, ServiceSettings(keys_)) {}

std::string Cluster::TicketFor(const std::string& displayName, std::int64_t expires) const {
  return protocol::SignTicket(protocol::SessionTicket{"id-" + displayName, displayName, expires}, keys_.secretKey);
}

Device& Cluster::AddDevice(const std::string& name, const std::string& appVersion) {
  // Held by pointer, so the returned reference and the hooks' captures stay valid when devices_
  // grows.
  auto device = std::make_unique<Device>();
  Device& d = *device;
  d.name = name;
  d.client = std::make_unique<RealtimeClient>(rooms_.AddClient(name));
  // The lookup uses the name just given to AddClient, so the client has to exist first.
  d.endpoint = rooms_.EndpointOf(name);
  d.recording = d.client->AddCallbackTarget(d.recorder);
  d.client->SetNickName(name);
  d.client->SetUserId(name);
  d.client->SetAppVersion(appVersion);
  d.client->SetTicket(TicketFor(name));
  // objects mirrors what exists now, while lines keeps the history.
  d.client->SetInstantiateHook([&d](const InstantiateInfo& info) {
    d.objects.push_back(fmt::format("{}#{}({})", info.templateName, info.viewId, info.owner));
    d.recorder.lines.push_back(fmt::format("instantiate {}#{}({}) {}", info.templateName, info.viewId, info.owner,
                                           protocol::ToString(info.data)));
  });
  d.client->SetDestroyHook([&d](int viewId) {
    // Searching for "#7(" with both delimiters keeps view 7 from also erasing views 17 or 70.
    std::erase_if(d.objects,
                  [viewId](const std::string& o) { return o.find(fmt::format("#{}(", viewId)) != std::string::npos; });
    d.recorder.lines.push_back(fmt::format("destroy {}", viewId));
  });
  devices_.push_back(std::move(device));
  return d;
}

Device& Cluster::Connected(const std::string& name, const std::string& appVersion) {
  Device& d = AddDevice(name, appVersion);
  d.client->Connect();
  // A timeout only records a failure, so the device is returned even if it did not connect.
  RunUntil([&d] { return d.client->IsConnectedAndReady(); });
  return d;
}

void Cluster::Step() {
  // Service and clients see the same time, the service first and then the devices in the order
  // they were added, which keeps runs repeatable.
  now_ += kStep;
  rooms_.Advance(now_);
  for (auto& device : devices_) device->client->Service(now_);
}

void Cluster::RunFor(double seconds) {
  // Steps are whole, so the clock can pass the end by up to one step; a span of zero runs none.
  const double end = now_ + seconds;
  while (now_ < end) Step();
}

void Cluster::RunUntil(const std::function<bool()>& done, double timeout) {
  const double end = now_ + timeout;
  // The condition is tested before the clock, so one that already holds costs no time and one met
  // on the last step still counts.
  while (!done()) {
    if (now_ >= end) {
      ADD_FAILURE() << "condition not reached within " << timeout << " s";
      return;
    }
    Step();
  }
}

void Cluster::Gather(const std::string& room, Device& owner, std::vector<Device*> others, RoomOptions options) {
  // A fatal assertion here leaves only Gather; the calling test carries on.
  ASSERT_TRUE(owner.client->CreateRoom(room, options));
  RunUntil([&owner] { return owner.client->InRoom(); });
  // Joining one at a time fixes the actor numbers: the owner is 1, the first of others 2, the next
  // 3. Tests rely on this.
  for (Device* other : others) {
    ASSERT_TRUE(other->client->JoinRoom(room));
    RunUntil([other] { return other->client->InRoom(); });
  }
  // Everyone has heard of everyone.
  RunUntil([&] {
    const int count = static_cast<int>(others.size()) + 1;
    if (owner.client->CurrentRoom()->PlayerCount() != count) return false;
    return std::all_of(others.begin(), others.end(),
                       [count](Device* d) { return d->client->CurrentRoom()->PlayerCount() == count; });
  });
}

}  // namespace tavro::realtime::testing
