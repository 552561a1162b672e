#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/tavro/sim/event_log.h"
#include "apps/tavro/sim/harness.h"
#include "game/match/match_enums.h"
#include "game/match/match_room.h"
#include "game/match/mode_content.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/device.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
class GameController;
class GameModeRegistry;
class PlayerNetworkController;
}  // namespace tavro::game

namespace tavro::game::testing {

// The shipped content folder, and its content (maps, locales, modes) loaded once per process.
std::filesystem::path ShippedContentDir();
const engine::LoadedContent& ShippedContent();

// Room options for a mode and a map, the rest as shipped.
MatchRoomOptions Room(std::string mode, std::string map);

// The run the match tests play: seed 7, 40 ms links, the shipped content,
// with `edit` applied to the mode records and main settings when given.
sim::HarnessOptions MatchOptions(std::function<void(MatchContent&)> edit = {});

// MatchOptions with every mode's before-round phase cut to `seconds`.
sim::HarnessOptions QuickRounds(int seconds = 1);

// MatchOptions where murder waits for ten players, so its round never starts
// and nothing happens but what a test does.
sim::HarnessOptions WaitingMurder();

// The test-side view of a sim::Harness: devices set up as real phones
// (game::SetUpDevice), signed in through the embedded backend and stepped in
// lockstep; lookups by device name and what each device logged. Setup steps
// that cannot complete throw std::runtime_error.
class MatchFixture {
 public:
  explicit MatchFixture(sim::HarnessOptions options = MatchOptions());

  // A device signed in and connected to the room service.
  engine::Device& AddDevice(const std::string& name);
  // Rule objects that every device added from now on plays besides the shipped ones.
  void RegisterModes(std::function<void(GameModeRegistry&)> registration);
  engine::Device& device(const std::string& name) const;
  realtime::RealtimeClient& client(const std::string& name) const;
  // The name other players see for the device (its account's).
  std::string DisplayName(const std::string& name) const;
  // The device's match controller, or null outside a match scene.
  GameController* controller(const std::string& name) const;
  // The device's own character, or null.
  PlayerNetworkController* character(const std::string& name) const;
  int actor(const std::string& name) const;

  // Creates a room on the device (it enters the map scene when joined).
  void Create(const std::string& name, const std::string& room, const MatchRoomOptions& options);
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
  // Those of `names` whose "TeamId" is `team` as `viewer` knows it, in order.
  std::vector<std::string> InTeam(const std::string& viewer, const std::vector<std::string>& names, int team) const;
  // The device's own character dies (killer: another device's name, or none).
  void Kill(const std::string& name, const std::string& killer = "", const std::string& weapon = "");

  // What the device logged, in order; only events of `kind` when given.
  std::vector<sim::LoggedEvent> Events(const std::string& name, std::string_view kind = {}) const;
  // Game time of the first event of a kind on the device at or after `since`
  // whose field has the value; none when there is none.
  std::optional<double> FirstEvent(const std::string& name, std::string_view kind, const std::string& field,
                                   const nlohmann::json& value, double since = 0.0) const;
  int CountEvents(const std::string& name, std::string_view kind, const std::string& field,
                  const nlohmann::json& value) const;
  // The device logged an event of the kind whose fields include all of `fields`.
  bool Saw(const std::string& name, std::string_view kind, const nlohmann::json& fields) const;
  // The device's event log as lines, for failure messages.
  std::string Dump(const std::string& name) const;

  void Step();
  void RunFor(double seconds);
  // Steps until done() holds; false when timeout seconds pass first.
  bool RunUntil(const std::function<bool()>& done, double timeout);
  // Steps until every one of `names` is in `state`; false when timeout seconds pass first.
  bool RunUntilAllIn(const std::vector<std::string>& names, RoundState state, double timeout);

  double Now() const { return harness_.Now(); }
  sim::Harness& harness() { return harness_; }

  // Runs fn with the device current (for calls into the game from a test).
  void On(const std::string& name, const std::function<void()>& fn) const;

 private:
  void Prepare(sim::SimDevice& device) const;

  sim::Harness harness_;
  std::vector<std::function<void(GameModeRegistry&)>> registrations_;
};

}  // namespace tavro::game::testing
