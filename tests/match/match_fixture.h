#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/match/match_enums.h"
#include "game/match/match_event.h"
#include "game/match/match_event_log.h"
#include "game/match/match_room.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/mode_content.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/device.h"
#include "platform/realtime/realtime_client.h"
#include "protocol/session_ticket.h"
#include "protocol/sim_network.h"
#include "services/roomd/sim_host.h"

namespace tavro::game {
class GameController;
class GameModeRegistry;
class PlayerNetworkController;
}  // namespace tavro::game

namespace tavro::game::testing {

// The shipped content (maps, locales, modes), loaded once per process.
const engine::LoadedContent& ShippedContent();

// Room options for a mode and a map, the rest as shipped.
MatchRoomOptions Room(std::string mode, std::string map);

// Records what the match controller asks of the scene's other parts, as
// readable lines ("end panel Murderer 2", "join panel shown", ...).
class RecordingParts : public MatchSubControllers {
 public:
  std::vector<std::string> calls;

  bool Saw(const std::string& call) const;
  int Count(const std::string& call) const;

  void SendConnectionStatus(const std::string& name, bool connected) override;
  void OpenEndPanel(const std::string& winer, int teamId) override;
  void CloseEndPanel() override { calls.push_back("end panel closed"); }
  void OpenKillPopup(int killerActor, const std::string& weaponName, int respawnTime, bool findKiller) override;
  void CloseKillPopup() override { calls.push_back("kill popup closed"); }
  void ShowJoinTeam() override { calls.push_back("join panel shown"); }
  void HideJoinTeam() override { calls.push_back("join panel hidden"); }
  void FadeScreen(bool active, const std::string& status) override;
  void AddChatLine(const std::string& name, const std::string& text, const std::string& colour) override;
};

struct MatchFixtureOptions {
  std::uint32_t seed = 7;
  double dt = 1.0 / 60.0;
  protocol::LinkConditions link{0.04, 0.0, 0.0};
  // Changes the mode records and main settings every device of the run uses.
  std::function<void(MatchContent&)> editContent;
  // Registers further rule objects on every device, after the shipped ones.
  std::function<void(GameModeRegistry&)> registerModes;
};

// N devices, an in-process room service and a simulated network, stepped in
// lockstep with a fixed dt: the network delivers, the service runs, then every
// device steps (its realtime client is serviced at the start of the step and
// flushed at the end). Setup steps that cannot complete throw std::runtime_error.
class MatchFixture {
 public:
  explicit MatchFixture(MatchFixtureOptions options = {});
  ~MatchFixture();
  MatchFixture(const MatchFixture&) = delete;
  MatchFixture& operator=(const MatchFixture&) = delete;

  // A device connected to the service, with its "DisplayName" set to name.
  engine::Device& AddDevice(const std::string& name);
  engine::Device& device(const std::string& name) const;
  realtime::RealtimeClient& client(const std::string& name) const;
  MatchEventLog& log(const std::string& name) const;
  RecordingParts& parts(const std::string& name) const;
  // The device's match controller, or null outside a match scene.
  GameController* controller(const std::string& name) const;
  // The device's own character, or null.
  PlayerNetworkController* character(const std::string& name) const;
  int actor(const std::string& name) const;

  // Creates a room on the device (it enters the map scene when joined).
  void Create(const std::string& name, const std::string& room, MatchRoomOptions options);
  void Join(const std::string& name, const std::string& room);
  // The device's own match scene is running (controller started).
  bool InMatch(const std::string& name) const;
  // Adds the devices; the first creates the room, the others join one by one
  // once the one before is in the match.
  void Gather(const std::string& room, const MatchRoomOptions& options, const std::vector<std::string>& names);

  // The device's local round state (None outside a match).
  RoundState State(const std::string& name) const;
  // An int property of `of`'s player table as `viewer` knows it (0 when absent).
  int PlayerInt(const std::string& viewer, const std::string& of, std::string_view key) const;
  int RoomInt(const std::string& viewer, std::string_view key) const;
  // The device's own character dies (killer: another device's name, or none).
  void Kill(const std::string& name, const std::string& killer = "", const std::string& weapon = "");
  // Game time of the first event of a kind on the device at or after `since`
  // whose field has the value; none when there is none.
  std::optional<double> FirstEvent(const std::string& name, std::string_view kind, const std::string& field,
                                   const nlohmann::json& value, double since = 0.0) const;
  // The device's event log as lines, for failure messages.
  std::string Dump(const std::string& name) const;
  int CountEvents(const std::string& name, std::string_view kind, const std::string& field,
                  const nlohmann::json& value) const;

  void Step();
  void RunFor(double seconds);
  // Steps until done() holds; false when timeout seconds pass first.
  bool RunUntil(const std::function<bool()>& done, double timeout);

  double Now() const { return now_; }
  protocol::SimNetwork& network() { return network_; }
  const MatchContent& content() const { return *content_; }

  // Runs fn with the device current (for calls into the game from a test).
  void On(const std::string& name, const std::function<void()>& fn) const;

 private:
  struct DeviceSlot;
  DeviceSlot& Slot(const std::string& name) const;

  MatchFixtureOptions options_;
  std::shared_ptr<MatchContent> content_;
  protocol::TicketKeyPair keys_;
  protocol::SimNetwork network_;
  std::unique_ptr<roomd::SimHost> host_;
  std::vector<std::unique_ptr<DeviceSlot>> devices_;
  double now_ = 0.0;
};

}  // namespace tavro::game::testing
