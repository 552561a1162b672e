#include "match_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include <spdlog/spdlog.h>

#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode_registry.h"
#include "game/modes/game_modes.h"
#include "game/match/player_network_controller.h"
#include "game/match/match_scene.h"
#include "game/match/network_view.h"
#include "game/match/player_properties.h"
#include "platform/engine/content/map_scene_data.h"
#include "platform/engine/localization/locale_table.h"
#include "platform/engine/scenes.h"
#include "platform/engine/time.h"
#include "platform/realtime/sim_client_transport.h"

namespace tavro::game::testing {
namespace {

constexpr std::int64_t kUnixNow = 1'700'000'000;

std::filesystem::path ContentDir() {
  const char* root = std::getenv("TAVRO_SOURCE_DIR");
  return std::filesystem::path(root != nullptr ? root : TAVRO_SOURCE_DIR_FALLBACK) / "content";
}

}  // namespace

const engine::LoadedContent& ShippedContent() {
  static const engine::LoadedContent content = [] {
    spdlog::set_level(spdlog::level::warn);  // keep test output to what matters
    RegisterMatchContentLoader(engine::ContentRegistry::Default());
    return engine::LoadAllContent(ContentDir());
  }();
  return content;
}

MatchRoomOptions Room(std::string mode, std::string map) {
  MatchRoomOptions options;
  options.gameMode = std::move(mode);
  options.mapName = std::move(map);
  return options;
}

bool RecordingParts::Saw(const std::string& call) const { return Count(call) > 0; }

int RecordingParts::Count(const std::string& call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

void RecordingParts::SendConnectionStatus(const std::string& name, bool connected) {
  calls.push_back(name + (connected ? " connected" : " disconnected"));
}

void RecordingParts::OpenEndPanel(const std::string& winer, int teamId) {
  calls.push_back("end panel " + winer + " " + std::to_string(teamId));
}

void RecordingParts::OpenKillPopup(int killerActor, const std::string& weaponName, int respawnTime, bool findKiller) {
  calls.push_back("kill popup " + std::to_string(killerActor) + " " + weaponName + " " + std::to_string(respawnTime) +
                  (findKiller ? " find" : ""));
}

void RecordingParts::FadeScreen(bool active, const std::string& status) {
  calls.push_back(std::string(active ? "fade out " : "fade in ") + status);
}

void RecordingParts::AddChatLine(const std::string& name, const std::string& text, const std::string& colour) {
  calls.push_back("chat " + name + ": " + text + " " + colour);
}

struct MatchFixture::DeviceSlot {
  std::string name;
  int endpoint = 0;
  std::unique_ptr<engine::Device> device;
  engine::Subscription service;
  engine::Subscription flush;
};

MatchFixture::MatchFixture(MatchFixtureOptions options)
    : options_(std::move(options)),
      content_(std::make_shared<MatchContent>(ShippedContent().Get<MatchContent>())),
      keys_(protocol::TicketKeyPairFromSeed(protocol::TicketSeed{42})),
      network_(options_.seed, options_.link) {
  if (options_.editContent) options_.editContent(*content_);
  roomd::RoomServiceSettings settings;
  settings.ticketKey = keys_.publicKey;
  settings.unixNow = [] { return kUnixNow; };
  host_ = std::make_unique<roomd::SimHost>(network_, network_.AddEndpoint("roomd"), std::move(settings));
}

MatchFixture::~MatchFixture() {
  // Each device's objects go while it is current, before its services.
  for (auto& slot : devices_) {
    engine::Device::Scope scope(*slot->device);
    slot->device.reset();
  }
}

engine::Device& MatchFixture::AddDevice(const std::string& name) {
  auto slot = std::make_unique<DeviceSlot>();
  slot->name = name;
  slot->endpoint = network_.AddEndpoint(name);
  engine::DeviceOptions deviceOptions;
  deviceOptions.name = name;
  deviceOptions.seed = options_.seed * 7919u + static_cast<std::uint32_t>(devices_.size());
  slot->device = std::make_unique<engine::Device>(deviceOptions);
  engine::Device& device = *slot->device;
  engine::Device::Scope scope(device);

  const int service = host_->Endpoint();
  const int endpoint = slot->endpoint;
  auto& client = device.Emplace<realtime::RealtimeClient>(
      [this, endpoint, service] { return std::make_unique<realtime::SimClientTransport>(network_, endpoint, service); });
  client.SetNickName(name);
  client.SetUserId("id-" + name);
  client.SetAppVersion("v1.0");
  client.SetTicket(protocol::SignTicket(protocol::SessionTicket{"id-" + name, name, kUnixNow + 3600}, keys_.secretKey));
  slot->service = device.AddSystem(engine::SystemPhase::BeforeUpdate, [&device, &client](float) {
    client.Service(device.clock().time());
  });
  slot->flush = device.AddSystem(engine::SystemPhase::AfterLateUpdate, [&client](float) { client.Flush(); });

  const auto& shipped = ShippedContent();
  RegisterGameModes(GameModeRegistry::Of(device));
  if (options_.registerModes) options_.registerModes(GameModeRegistry::Of(device));
  InstallMatch(device, *content_, shipped.Find<engine::MapCatalogue>(), shipped.Find<engine::LocaleTable>());
  device.scenes().Register("Launcher", [](engine::Device&) {});
  device.Set<MatchSubControllers>(std::make_unique<RecordingParts>());
  device.Emplace<MatchEventLog>().SetTimeSource([this] { return now_; });

  devices_.push_back(std::move(slot));
  client.Connect();
  if (!RunUntil([&client] { return client.IsConnectedAndReady(); }, 5.0)) {
    throw std::runtime_error(name + " could not connect to the room service");
  }
  PlayerPropertiesExtensions::Reset(client.LocalPlayer());
  PlayerPropertiesExtensions::SetDisplayName(client.LocalPlayer(), name);
  return device;
}

MatchFixture::DeviceSlot& MatchFixture::Slot(const std::string& name) const {
  for (const auto& slot : devices_) {
    if (slot->name == name) return *slot;
  }
  throw std::out_of_range("no device named " + name);
}

engine::Device& MatchFixture::device(const std::string& name) const { return *Slot(name).device; }

realtime::RealtimeClient& MatchFixture::client(const std::string& name) const {
  return device(name).Get<realtime::RealtimeClient>();
}

RecordingParts& MatchFixture::parts(const std::string& name) const {
  return static_cast<RecordingParts&>(device(name).Get<MatchSubControllers>());
}

MatchEventLog& MatchFixture::log(const std::string& name) const {
  engine::Device& dev = device(name);
  if (auto* existing = dev.Find<MatchEventLog>()) return *existing;
  return dev.Emplace<MatchEventLog>();
}

GameController* MatchFixture::controller(const std::string& name) const {
  engine::Device::Scope scope(device(name));
  return GameController::Instance();
}

PlayerNetworkController* MatchFixture::character(const std::string& name) const {
  GameController* match = controller(name);
  return match != nullptr ? match->Player() : nullptr;
}

int MatchFixture::actor(const std::string& name) const { return client(name).LocalPlayer().actorNumber; }

void MatchFixture::Create(const std::string& name, const std::string& room, MatchRoomOptions options) {
  engine::Device::Scope scope(device(name));
  if (!device(name).Get<MatchRooms>().CreateRoom(room, options)) {
    throw std::runtime_error(name + " could not start creating room " + room);
  }
}

void MatchFixture::Join(const std::string& name, const std::string& room) {
  engine::Device::Scope scope(device(name));
  if (!device(name).Get<MatchRooms>().JoinRoom(room)) {
    throw std::runtime_error(name + " could not start joining room " + room);
  }
}

bool MatchFixture::InMatch(const std::string& name) const {
  const GameController* match = controller(name);
  return match != nullptr && match->GameMode() != nullptr && client(name).IsMessageQueueRunning();
}

void MatchFixture::Gather(const std::string& room, const MatchRoomOptions& options,
                          const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    AddDevice(names[i]);
    if (i == 0) {
      Create(names[i], room, options);
    } else {
      Join(names[i], room);
    }
    const std::string& name = names[i];
    if (!RunUntil([&] { return InMatch(name); }, 5.0)) throw std::runtime_error(name + " did not reach the match");
  }
}

RoundState MatchFixture::State(const std::string& name) const {
  const GameController* match = controller(name);
  return match != nullptr ? match->RoundState() : RoundState::None;
}

int MatchFixture::PlayerInt(const std::string& viewer, const std::string& of, std::string_view key) const {
  const realtime::Player* player = client(viewer).GetPlayer(actor(of));
  if (player == nullptr) return 0;
  return protocol::GetProperty<std::int32_t>(player->properties, key).value_or(0);
}

int MatchFixture::RoomInt(const std::string& viewer, std::string_view key) const {
  const realtime::Room* room = client(viewer).CurrentRoom();
  if (room == nullptr) return 0;
  return protocol::GetProperty<std::int32_t>(room->properties, key).value_or(0);
}

void MatchFixture::Kill(const std::string& name, const std::string& killer, const std::string& weapon) {
  PlayerNetworkController* victim = character(name);
  if (victim == nullptr || victim->Health() == nullptr) throw std::runtime_error(name + " has no character to kill");
  std::optional<int> killerActor;
  if (!killer.empty()) killerActor = actor(killer);
  On(name, [&] { victim->Health()->Die(killerActor, weapon); });
}

std::optional<double> MatchFixture::FirstEvent(const std::string& name, std::string_view kind, const std::string& field,
                                               const nlohmann::json& value, double since) const {
  for (const auto& event : log(name).Events()) {
    if (event.t + 1e-9 >= since && event.ev == kind && event.fields.contains(field) && event.fields[field] == value) {
      return event.t;
    }
  }
  return std::nullopt;
}

int MatchFixture::CountEvents(const std::string& name, std::string_view kind, const std::string& field,
                              const nlohmann::json& value) const {
  int count = 0;
  for (const auto& event : log(name).Events()) {
    count += event.ev == kind && event.fields.contains(field) && event.fields[field] == value ? 1 : 0;
  }
  return count;
}

std::string MatchFixture::Dump(const std::string& name) const {
  std::string out;
  for (const auto& event : log(name).Events()) out += MatchEventLog::ToJson(event).dump() + "\n";
  for (const auto& call : parts(name).calls) out += "parts: " + call + "\n";
  return out;
}

void MatchFixture::Step() {
  now_ += options_.dt;
  network_.Advance(now_);
  host_->Step(now_);
  for (auto& slot : devices_) slot->device->Step(options_.dt);
}

void MatchFixture::RunFor(double seconds) {
  const double end = now_ + seconds - 1e-9;
  while (now_ < end) Step();
}

bool MatchFixture::RunUntil(const std::function<bool()>& done, double timeout) {
  const double end = now_ + timeout;
  while (!done()) {
    if (now_ >= end) return false;
    Step();
  }
  return true;
}

void MatchFixture::On(const std::string& name, const std::function<void()>& fn) const {
  engine::Device::Scope scope(device(name));
  fn();
}

}  // namespace tavro::game::testing
