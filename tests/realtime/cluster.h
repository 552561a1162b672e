#pragma once

#include "apps/tavro/sim/sim_room_service.h"
#include "platform/realtime/realtime_client.h"
#include "protocol/session_ticket.h"
#include "protocol/sim_network.h"
#include "services/roomd/room_service.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavro::realtime::testing {

// Everything one device saw, as readable lines in arrival order.
class Recorder final : public RealtimeCallbacks {
 public:
  std::vector<std::string> lines;
  std::vector<std::vector<RoomInfo>> roomListUpdates;
  std::optional<DisconnectCause> disconnected;
  std::function<void()> onJoinedRoom;

  void OnConnectedToMaster() override { lines.push_back("connected"); }
  void OnDisconnected(DisconnectCause cause) override;
  void OnJoinedLobby() override { lines.push_back("lobby"); }
  void OnRoomListUpdate(const std::vector<RoomInfo>& changed) override { roomListUpdates.push_back(changed); }
  void OnCreatedRoom() override { lines.push_back("created"); }
  void OnCreateRoomFailed(ErrorCode code, const std::string& message) override;
  void OnJoinedRoom() override;
  void OnJoinRoomFailed(ErrorCode code, const std::string& message) override;
  void OnLeftRoom() override { lines.push_back("left room"); }
  void OnPlayerEnteredRoom(const Player& player) override;
  void OnPlayerLeftRoom(const Player& player) override;
  void OnMasterClientSwitched(const Player& master) override;
  void OnRoomPropertiesUpdate(const PropertyTable& changed) override;
  void OnPlayerPropertiesUpdate(const Player& target, const PropertyTable& changed) override;
  void OnFriendListUpdate(const std::vector<FriendInfo>& friends) override;

  // Lines that start with `prefix`, in order.
  std::vector<std::string> Matching(const std::string& prefix) const;
  bool Saw(const std::string& line) const;
};

// One simulated phone: a realtime client on its own network endpoint.
struct Device {
  std::string name;
  int endpoint = 0;
  std::unique_ptr<RealtimeClient> client;
  Recorder recorder;
  engine::Subscription recording;
  // Objects this device currently holds, as "template#view(owner)".
  std::vector<std::string> objects;

  // Logs every call of `method` on `viewId` as "rpc method args from N".
  void Listen(int viewId, const std::string& method);
};

// Bare realtime clients against the in-process room service on its simulated
// network (sim::SimRoomService), stepped in lockstep, with tickets signed by a
// fixed key.
class Cluster {
 public:
  static constexpr std::int64_t kUnixNow = 1'700'000'000;

  explicit Cluster(protocol::LinkConditions link = {0.03, 0.0, 0.0}, std::uint32_t seed = 1);

  // A device with a valid ticket for `name`, not yet connected.
  Device& AddDevice(const std::string& name, const std::string& appVersion = "v1.0");
  // Adds, connects and waits until the device reached the service.
  Device& Connected(const std::string& name, const std::string& appVersion = "v1.0");
  std::string TicketFor(const std::string& displayName, std::int64_t expires = kUnixNow + 3600) const;

  void Step();
  void RunFor(double seconds);
  // Steps until `done` holds; fails the test after `timeout` seconds.
  void RunUntil(const std::function<bool()>& done, double timeout = 5.0);

  // Creates a room on `owner` and joins every one of `others` in turn.
  void Gather(const std::string& room, Device& owner, std::vector<Device*> others, RoomOptions options = {});

  double Now() const { return now_; }
  protocol::SimNetwork& Network() { return rooms_.Network(); }
  roomd::RoomService& Service() { return rooms_.Service(); }
  const protocol::TicketKeyPair& Keys() const { return keys_; }

  static constexpr double kStep = 1.0 / 60.0;

 private:
  protocol::TicketKeyPair keys_;
  sim::SimRoomService rooms_;
  std::vector<std::unique_ptr<Device>> devices_;
  double now_ = 0;
};

}  // namespace tavro::realtime::testing
