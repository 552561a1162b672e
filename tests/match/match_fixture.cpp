/*
 * Drives a simulated match for tests: it builds harness options from the shipped content, then
 * sets up named devices, moves them through rooms and rounds, and reads back what each one knows
 * and logged. State lives in the harness, and names are resolved through it on each call, so no
 * device handle is cached here. Calls into game code first make the target device current with a
 * Device::Scope. Extra rule objects are kept as callbacks and replayed on each device as it is
 * added, so they have to be registered before the devices that need them.
 */
#include "match_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

#include <spdlog/spdlog.h>

#include "apps/tavro/sim/match_gathering.h"
#include "apps/tavro/sim/sim_device.h"
#include "game/launcher/device_setup.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode_registry.h"
#include "game/match/player_network_controller.h"

namespace tavro::game::testing {
namespace {

// Subset match: keys in `fields` that `wanted` does not mention are ignored, and an empty `wanted`
// matches everything. The contains() test has to come first, because indexing a const json object
// with a missing key is undefined behaviour.
bool HasFields(const nlohmann::json& fields, const nlohmann::json& wanted) {
  for (const auto& [key, value] : wanted.items()) {
    if (!fields.contains(key) || fields[key] != value) return false;
  }
  return true;
}

}  // namespace

std::filesystem::path ShippedContentDir() {
  const char* root = std::getenv("TAVRO_SOURCE_DIR");
  return std::filesystem::path(root != nullptr ? root : TAVRO_SOURCE_DIR_FALLBACK) / "content";
}

const engine::LoadedContent& ShippedContent() {
  // The function-local static loads the content on the first call and keeps it until the process
  // ends. Later calls return that same object, so it is const and tests must copy what they want
  // to change.
  static const std::shared_ptr<const engine::LoadedContent> content = LoadGameContent(ShippedContentDir());
  return *content;
}

MatchRoomOptions Room(std::string mode, std::string map) {
  MatchRoomOptions options;
  options.gameMode = std::move(mode);
  options.mapName = std::move(map);
  return options;
}

sim::HarnessOptions MatchOptions(std::function<void(MatchContent&)> edit) {
  spdlog::set_level(spdlog::level::err);  // keep test output to what matters
  sim::HarnessOptions options;
  options.seed = 7;
  options.link = {0.04, 0.0, 0.0};
  options.contentRoot = ShippedContentDir();
  if (edit) {
    // `edit` works on a private copy. Editing the shared content instead would carry one test's
    // changes into the tests that run after it in the same process.
    auto content = std::make_shared<MatchContent>(ShippedContent().Get<MatchContent>());
    edit(*content);
    options.matchContent = std::move(content);
  }
  return options;
}

sim::HarnessOptions QuickRounds(int seconds) {
  return MatchOptions([seconds](MatchContent& content) {
    for (auto& mode : content.modes) mode.timeBeforeRound = seconds;
  });
}

sim::HarnessOptions WaitingMurder() {
  return MatchOptions([](MatchContent& content) {
    for (auto& mode : content.modes) {
      if (mode.gameType == GameType::Murder) mode.playersToStartRound = 10;
    }
  });
}

MatchFixture::MatchFixture(sim::HarnessOptions options) : harness_(std::move(options)) {}

engine::Device& MatchFixture::AddDevice(const std::string& name) {
  // The number passed is the device count before this one is added, so the first device gets 0 and
  // the second 1.
  sim::SimDevice& device =
      sim::AddSignedInDevice(harness_, name, static_cast<std::uint32_t>(harness_.Devices().size()));
  // Rule objects go in before the caller gets the device back, and so before it can create or join
  // a room that needs them.
  Prepare(device);
  return device.Device();
}

void MatchFixture::Prepare(sim::SimDevice& device) const {
  for (const auto& registration : registrations_) registration(GameModeRegistry::Of(device.Device()));
}

void MatchFixture::RegisterModes(std::function<void(GameModeRegistry&)> registration) {
  registrations_.push_back(std::move(registration));
}

engine::Device& MatchFixture::device(const std::string& name) const { return harness_.Get(name).Device(); }

realtime::RealtimeClient& MatchFixture::client(const std::string& name) const { return harness_.Get(name).Realtime(); }

std::string MatchFixture::DisplayName(const std::string& name) const { return client(name).NickName(); }

GameController* MatchFixture::controller(const std::string& name) const {
  // Instance() takes no device argument, so the scope is what ties the answer to `name` rather
  // than to whichever device happened to be current.
  engine::Device::Scope scope(device(name));
  return GameController::Instance();
}

PlayerNetworkController* MatchFixture::character(const std::string& name) const {
  GameController* match = controller(name);
  return match != nullptr ? match->Player() : nullptr;
}

int MatchFixture::actor(const std::string& name) const { return client(name).LocalPlayer().actorNumber; }

void MatchFixture::Create(const std::string& name, const std::string& room, const MatchRoomOptions& options) {
  sim::CreateRoom(harness_.Get(name), room, options);
}

void MatchFixture::Join(const std::string& name, const std::string& room) { sim::JoinRoom(harness_.Get(name), room); }

bool MatchFixture::InMatch(const std::string& name) const { return sim::InMatch(harness_.Get(name)); }

void MatchFixture::Gather(const std::string& room, const MatchRoomOptions& options,
                          const std::vector<std::string>& names) {
  // The gathering helper adds the devices itself and bypasses AddDevice, so Prepare is handed in
  // as a callback to give them the same registered modes.
  sim::GatherInMatch(harness_, room, options, names, [this](sim::SimDevice& device) { Prepare(device); });
}

RoundState MatchFixture::State(const std::string& name) const {
  const GameController* match = controller(name);
  return match != nullptr ? match->RoundState() : RoundState::None;
}

int MatchFixture::PlayerInt(const std::string& viewer, const std::string& of, std::string_view key) const {
  // The actor number comes from `of`'s own client, but the player is looked up in `viewer`'s
  // client. The result is therefore what the viewer has received so far, which can differ from
  // what the owner holds.
  const realtime::Player* player = client(viewer).GetPlayer(actor(of));
  if (player == nullptr) return 0;
  return protocol::GetProperty<std::int32_t>(player->properties, key).value_or(0);
}

std::vector<std::string> MatchFixture::InTeam(const std::string& viewer, const std::vector<std::string>& names,
                                              int team) const {
  std::vector<std::string> members;
  for (const std::string& name : names) {
    // PlayerInt returns 0 for an unknown player or an absent property, so asking for team 0 also
    // collects names whose team the viewer does not know yet.
    if (PlayerInt(viewer, name, "TeamId") == team) members.push_back(name);
  }
  return members;
}

int MatchFixture::RoomInt(const std::string& viewer, std::string_view key) const {
  const realtime::Room* room = client(viewer).CurrentRoom();
  if (room == nullptr) return 0;
  return protocol::GetProperty<std::int32_t>(room->properties, key).value_or(0);
}

void MatchFixture::Kill(const std::string& name, const std::string& killer, const std::string& weapon) {
  PlayerNetworkController* victim = character(name);
  if (victim == nullptr || victim->Health() == nullptr) throw std::runtime_error(name + " has no character to kill");
  // An empty killer name leaves this unset, which is different from passing actor 0.
  std::optional<int> killerActor;
  if (!killer.empty()) killerActor = actor(killer);
  // Die runs on the victim's own device, against the character that device owns, and not on the
  // killer's.
  On(name, [&] { victim->Health()->Die(killerActor, weapon); });
}

std::vector<sim::LoggedEvent> MatchFixture::Events(const std::string& name, std::string_view kind) const {
  const sim::EventLog& log = harness_.Log();
  std::vector<sim::LoggedEvent> events;
  // The log is shared by the devices; OfDevice yields positions in it, which are used to index
  // Events().
  for (const std::size_t at : log.OfDevice(name)) {
    if (kind.empty() || log.Events()[at].ev == kind) events.push_back(log.Events()[at]);
  }
  return events;
}

std::optional<double> MatchFixture::FirstEvent(const std::string& name, std::string_view kind, const std::string& field,
                                               const nlohmann::json& value, double since) const {
  for (const auto& event : Events(name, kind)) {
    // The small tolerance keeps an event that falls exactly on `since` from being lost to
    // rounding: with since = 0.1 + 0.2 (0.30000000000000004) and an event at 0.3, the event still
    // counts.
    if (event.t + 1e-9 >= since && HasFields(event.fields, {{field, value}})) return event.t;
  }
  return std::nullopt;
}

int MatchFixture::CountEvents(const std::string& name, std::string_view kind, const std::string& field,
                              const nlohmann::json& value) const {
  int count = 0;
  for (const auto& event : Events(name, kind)) count += HasFields(event.fields, {{field, value}}) ? 1 : 0;
  return count;
}

bool MatchFixture::Saw(const std::string& name, std::string_view kind, const nlohmann::json& fields) const {
  for (const auto& event : Events(name, kind)) {
    if (HasFields(event.fields, fields)) return true;
  }
  return false;
}

std::string MatchFixture::Dump(const std::string& name) const {
  std::string out;
  for (const auto& event : Events(name)) out += sim::EventLog::Line(event) + "\n";
  return out;
}

void MatchFixture::Step() { harness_.Step(); }

void MatchFixture::RunFor(double seconds) { harness_.RunFor(seconds); }

bool MatchFixture::RunUntil(const std::function<bool()>& done, double timeout) {
  return sim::RunUntil(harness_, done, timeout);
}

bool MatchFixture::RunUntilAllIn(const std::vector<std::string>& names, RoundState state, double timeout) {
  // The state is read afresh on each evaluation, and all devices must be in it at the same moment;
  // one that passed through earlier does not count. An empty list satisfies the condition.
  return RunUntil(
      [&] { return std::all_of(names.begin(), names.end(), [&](const auto& name) { return State(name) == state; }); },
      timeout);
}

void MatchFixture::On(const std::string& name, const std::function<void()>& fn) const {
  engine::Device::Scope scope(device(name));
  fn();
}

}  // namespace tavro::game::testing
