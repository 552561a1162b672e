#include "game/match/game_controller.h"

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "game/account/settings.h"
#include "game/hud/color_type_converter.h"
#include "game/match/character_health.h"
#include "game/match/main_settings.h"
#include "game/match/map_settings.h"
#include "game/match/match_backend.h"
#include "game/match/match_event_log.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/network_view.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "game/match/room_properties.h"
#include "game/match/sound_table.h"
#include "game/match/spectator.h"
#include "game/match/spectator_ui.h"
#include "game/match/timer_controller.h"
#include "game/modes/game_mode.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/localization/localization_store.h"
#include "platform/engine/math.h"
#include "platform/engine/prefs/preference_store.h"
#include "platform/engine/scenes.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

using Props = PlayerPropertiesExtensions;
using realtime::RpcArgs;
using realtime::RpcInfo;
using realtime::RpcTarget;

constexpr std::string_view kLauncherScene = "Launcher";

// The device's GameController.Instance.
struct CurrentGameController {
  engine::Handle<GameController> controller;
};

template <class T>
const T* Arg(const RpcArgs& args, std::size_t index) {
  return index < args.size() ? std::get_if<T>(&args[index]) : nullptr;
}

std::string RoundStateName(RoundState state) { return std::string(EnumName(state)); }

// The name a character's object carries: its owner's display name.
std::string DisplayNameOf(const realtime::Player& player) {
  return Props::DisplayName(player).value_or(player.nickName);
}

void LoadLauncher(engine::Device& device) {
  if (device.scenes().Has(kLauncherScene)) {
    device.LoadScene(std::string(kLauncherScene));
  } else {
    spdlog::error("{}: no \"{}\" scene to return to", device.name(), kLauncherScene);
  }
}

}  // namespace

// ---------------------------------------------------------------- creation

GameController* GameController::Instance() {
  engine::Device* device = engine::Device::CurrentOrNull();
  if (device == nullptr) return nullptr;
  const auto* current = device->Find<CurrentGameController>();
  return current != nullptr ? current->controller.Get() : nullptr;
}

GameController::GameController() = default;

GameController::~GameController() {
  if (listening_) {
    if (auto* client = RealtimeOf(device())) client->RemoveCallbackTarget(this);
  }
}

void GameController::SetSceneParts(engine::Handle<TimerController> timer, engine::Handle<tavro::game::Spectator> spectator,
                                   engine::Handle<tavro::game::SpectatorUI> spectatorUI,
                                   engine::Handle<engine::Transform> hudParent) {
  timer_ = std::move(timer);
  spectator_ = std::move(spectator);
  spectatorUI_ = std::move(spectatorUI);
  hudParent_ = std::move(hudParent);
}

void GameController::Awake() {
  engine::Device& dev = device();
  realtime::RealtimeClient* client = RealtimeOf(dev);
  if (client == nullptr || !client->IsConnected() || !client->InRoom()) {
    spdlog::warn("{}: match scene opened without a room; back to the launcher", dev.name());
    LoadLauncher(dev);
    return;
  }

  auto* current = dev.Find<CurrentGameController>();
  if (current == nullptr) current = &dev.Emplace<CurrentGameController>();
  current->controller = this;
  client->SetMessageQueueRunning(true);
  client->SetKeepAliveInBackground(kKeepAliveInBackgroundSeconds);
  client->AddCallbackTarget(this);
  listening_ = true;

  Props::ResetScore(client->LocalPlayer());
  // The player's settings live in the device's preference store, when it has one.
  if (dev.Find<engine::PreferenceStore>() != nullptr) Settings::Load();

  const std::string modeName = RoomPropertiesHandler::GameMode().value_or("");
  if (auto* settings = MainSettings(); settings != nullptr) gameMode_ = settings->FindGameMode(modeName);
  if (gameMode_ == nullptr) {
    const std::string text = fmt::format("room \"{}\" plays the game mode \"{}\", which has no rule object; "
                                         "leaving for the launcher",
                                         client->CurrentRoom()->name, modeName);
    spdlog::error("{}: {}", dev.name(), text);
    LogMatchEvent("error", {{"text", text}});
    leaving_ = true;
    client->LeaveRoom();
    client->Flush();
    LoadLauncher(dev);
    return;
  }

  view_ = &gameObject().AddComponent<NetworkView>();
  view_->BindSceneView(kGameControllerViewId);
  RegisterRpcs();

  if (auto* timer = Timer()) {
    timerStopped_ = timer->OnStopTimer.Subscribe([this] { OnTimerStopped(); });
    timer->Init();
  }
  gameMode_->Init();

  if (auto* ui = SpectatorUI()) {
    if (ui->spectateNext) nextButton_ = ui->spectateNext->onClick.Subscribe([this] { SpectateNext(); });
    if (ui->spectatePrevious) {
      previousButton_ = ui->spectatePrevious->onClick.Subscribe([this] { SpectatePrevious(); });
    }
  }

  InvokeRepeating([this] { UpdatePing(); }, 1.0f, 10.0f);
  InvokeRepeating([this] { FrequentUpdate(); }, 1.0f, 0.1f);
  pauseNotice_ = dev.ApplicationPause.Subscribe([this](bool paused) { OnApplicationPause(paused); });

  InstantiateLocalCharacter();
}

void GameController::RegisterRpcs() {
  NetworkView& view = *view_;
  view.RegisterRpc("PhotonUpdateRoundStatus", [this](const RpcArgs& args, const RpcInfo&) {
    if (const int* status = Arg<int>(args, 0)) PhotonUpdateRoundStatus(*status);
  });
  view.RegisterRpc("WhatToDoWhenConnected", [this](const RpcArgs&, const RpcInfo&) { WhatToDoWhenConnected(); });
  view.RegisterRpc("PhotonPlayerConnected", [this](const RpcArgs& args, const RpcInfo&) {
    if (const auto* who = Arg<protocol::PlayerRef>(args, 0)) PhotonPlayerConnected(who->actorNumber);
  });
  view.RegisterRpc("PhotonStartBeforeRound", [this](const RpcArgs&, const RpcInfo&) { PhotonStartBeforeRound(); });
  view.RegisterRpc("PhotonStartRound", [this](const RpcArgs&, const RpcInfo&) { PhotonStartRound(); });
  view.RegisterRpc("PhotonFinishRound", [this](const RpcArgs&, const RpcInfo&) { PhotonFinishRound(); });
  view.RegisterRpc("PhotonCheckPlayers", [this](const RpcArgs&, const RpcInfo&) { PhotonCheckPlayers(); });
  // Two forms under one name, told apart by the argument's type.
  view.RegisterRpc("PhotonFinishRoundSettings", [this](const RpcArgs& args, const RpcInfo&) {
    if (const auto* team = Arg<std::string>(args, 0)) {
      PhotonFinishRoundSettings(*team);
    } else if (const auto* winner = Arg<protocol::PlayerRef>(args, 0)) {
      PhotonFinishRoundSettingsPlayer(winner->actorNumber);
    }
  });
  view.RegisterRpc("PhotonStartTimer", [this](const RpcArgs& args, const RpcInfo& info) {
    if (const float* seconds = Arg<float>(args, 0)) PhotonStartTimer(*seconds, info.sentServerTime);
  });
  view.RegisterRpc("PhotonOnSendChat", [this](const RpcArgs& args, const RpcInfo&) {
    const auto* name = Arg<std::string>(args, 0);
    const auto* text = Arg<std::string>(args, 1);
    const auto* colour = Arg<std::string>(args, 2);
    const auto* sender = Arg<protocol::PlayerRef>(args, 3);
    if (name != nullptr && text != nullptr && colour != nullptr && sender != nullptr) {
      PhotonOnSendChat(*name, *text, *colour, sender->actorNumber);
    }
  });
  view.RegisterRpc("PhotonOnSendUIStatus", [this](const RpcArgs& args, const RpcInfo&) {
    if (const auto* text = Arg<std::string>(args, 0)) PhotonOnSendUIStatus(*text);
  });
  view.RegisterRpc("PhotonOnSendUIMainStatus", [this](const RpcArgs& args, const RpcInfo&) {
    if (const auto* text = Arg<std::string>(args, 0)) PhotonOnSendUIMainStatus(*text);
  });
}

void GameController::InstantiateLocalCharacter() {
  if (player_) return;
  auto* client = RealtimeOf(device());
  auto* settings = MainSettings();
  if (client == nullptr || settings == nullptr) return;
  const int viewId = client->Instantiate(settings->player(), glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  auto* objects = NetworkObjects::Of(device());
  NetworkView* view = objects != nullptr ? objects->Find(viewId) : nullptr;
  auto* character = view != nullptr ? view->gameObject().GetComponent<PlayerNetworkController>() : nullptr;
  if (character == nullptr) {
    spdlog::error("{}: the player template \"{}\" gave no networked character", device().name(),
                  settings->player());
    return;
  }
  player_ = character;
  mainCamera_ = character->cameraTarget;
}

void GameController::Start() {
  if (gameMode_ == nullptr) return;
  if (auto* parts = Parts()) parts->OpenInitializationScreen();
  InvokeRepeating([this] { ReportPlayedTime(); }, 60.0f, 60.0f);

  if (IsMaster()) {
    if (gameMode_->CanPlayAlone()) {
      StartBeforeRound();
    } else {
      ActivateWaitPlayers();
    }
    return;
  }
  if (IsSocialMode()) {
    CreatePlayer(gameMode_->TeamToJoinId(), true, -1);
    return;
  }
  Later(1.0f, &GameController::SpectateRandomPlayer);
  auto* client = RealtimeOf(device());
  view_->Rpc("PhotonPlayerConnected", RpcTarget::Others,
             {protocol::PlayerRef{client->LocalPlayer().actorNumber}});
}

void GameController::Update() {
  OnUpdate.Raise();
  if (gameMode_ != nullptr) gameMode_->Update();
}

void GameController::OnDestroy() {
  if (listening_) {
    if (auto* client = RealtimeOf(device())) client->RemoveCallbackTarget(this);
    listening_ = false;
  }
}

void GameController::FrequentUpdate() {
  if (gameMode_ != nullptr) gameMode_->UpdateEverySecond();
  OnDelayedUpdate.Raise();
}

void GameController::UpdatePing() {
  if (auto* client = RealtimeOf(device()); client != nullptr && client->InRoom()) {
    Props::UpdatePing(client->LocalPlayer());
  }
}

void GameController::ReportPlayedTime() {
  if (gameMode_ == nullptr) return;
  if (auto* backend = device().Find<MatchBackend>()) backend->AddPlayedTime(gameMode_->GameName());
}

// ---------------------------------------------------------------- helpers

void GameController::Later(float seconds, void (GameController::*fn)()) {
  device().Delay(seconds, [self = engine::Handle<GameController>(this), fn] {
    if (auto* controller = self.Get()) (controller->*fn)();
  });
}

MatchSubControllers* GameController::Parts() const { return device().Find<MatchSubControllers>(); }

tavro::game::MainSettings* GameController::MainSettings() const {
  return tavro::game::MainSettings::Of(device());
}

bool GameController::IsMaster() const {
  const auto* client = RealtimeOf(device());
  return client != nullptr && client->InRoom() && client->IsMasterClient();
}

int GameController::RoomPlayerCount() const {
  const auto* client = RealtimeOf(device());
  const realtime::Room* room = client != nullptr ? client->CurrentRoom() : nullptr;
  return room != nullptr ? room->PlayerCount() : 0;
}

bool GameController::IsSocialMode() const {
  if (gameMode_ == nullptr) return false;
  return gameMode_->GameType() == GameType::GiftsFarming || gameMode_->GameType() == GameType::JustChatting;
}

PlayerNetworkController* GameController::Player() const { return player_.Get(); }

std::vector<PlayerNetworkController*> GameController::Players() const {
  std::vector<PlayerNetworkController*> out;
  for (const auto& handle : players_) {
    if (auto* character = handle.Get()) out.push_back(character);
  }
  return out;
}

std::vector<PlayerNetworkController*> GameController::PlayersToSpectate() const {
  std::vector<PlayerNetworkController*> out;
  for (const auto& handle : playersToSpectate_) {
    if (auto* character = handle.Get()) out.push_back(character);
  }
  return out;
}

PlayerNetworkController* GameController::CharacterOf(int actorNumber) const {
  for (auto* character : Players()) {
    if (character->OwnerActor() == actorNumber) return character;
  }
  return nullptr;
}

bool GameController::IsAlive(const PlayerNetworkController& character) const {
  const CharacterHealth* health = character.Health();
  if (health != nullptr && health->IsDead()) return false;
  // The owner announces its death through "isDead" before anyone checks.
  const realtime::Player* owner = character.Owner();
  return owner == nullptr || !Props::IsDead(*owner);
}

int GameController::LocalInt(std::string_view key) const {
  if (const auto* pending = protocol::FindProperty(pendingOwnWrites_, key)) {
    if (const auto* value = std::get_if<std::int32_t>(pending)) return *value;
  }
  const auto* client = RealtimeOf(device());
  if (client == nullptr) return 0;
  return protocol::GetProperty<std::int32_t>(client->LocalPlayer().properties, key).value_or(0);
}

void GameController::WriteLocal(std::string_view key, protocol::PropertyValue value) {
  auto* client = RealtimeOf(device());
  if (client == nullptr) return;
  pendingOwnWrites_[std::string(key)] = value;
  Props::Set(client->LocalPlayer(), key, std::move(value));
}

int GameController::LocalTeam() const { return LocalInt(Props::TEAM_ID); }
int GameController::LocalRole() const { return LocalInt(Props::ROLE); }
int GameController::LocalPlace() const { return LocalInt(Props::PLACE); }

bool GameController::LocalIsDead() const {
  const auto* client = RealtimeOf(device());
  return client != nullptr && Props::IsDead(client->LocalPlayer());
}

void GameController::OnPlayerPropertiesUpdate(const realtime::Player& target, const protocol::PropertyTable& changed) {
  if (!target.isLocal) return;
  // A pending write is settled once the service announces the value it sent.
  for (const auto& [key, value] : changed) {
    const auto it = pendingOwnWrites_.find(key);
    if (it != pendingOwnWrites_.end() && it->second == value) pendingOwnWrites_.erase(it);
  }
}

// ---------------------------------------------------------------- queries

bool GameController::IsAlone() const {
  return RoomPlayerCount() == 1 && gameMode_ != nullptr && !gameMode_->CanPlayAlone();
}

int GameController::PlayersToStart() const {
  return gameMode_ != nullptr ? gameMode_->PlayersToStartRound() - RoomPlayerCount() : 0;
}

int GameController::CurrentRound() const { return RoomPropertiesHandler::Round(); }

bool GameController::IsLastRound() const {
  return gameMode_ != nullptr && CurrentRound() >= gameMode_->RoundsCount();
}

bool GameController::IsMultipleRounds() const { return gameMode_ != nullptr && gameMode_->RoundsCount() > 1; }

int GameController::GetWinerTeamId(std::string_view teamName) const {
  if (gameMode_ == nullptr) return 0;
  const auto& teams = gameMode_->Teams();
  for (std::size_t i = 0; i < teams.size(); ++i) {
    if (teams[i].teamName == teamName) return static_cast<int>(i);
  }
  return 0;
}

int GameController::GetPlayersInTeam(int id) const {
  const auto* client = RealtimeOf(device());
  if (client == nullptr) return 0;
  int count = 0;
  for (const auto* player : client->PlayerList()) count += Props::Team(*player) == id ? 1 : 0;
  return count;
}

int GameController::ActivePlayersCount() const {
  int count = 0;
  for (const auto* character : Players()) {
    if (character->Role() != nullptr && character->Role()->teamId != 0) ++count;
  }
  return count;
}

const Role& GameController::GetRoleByName(std::string_view name) const {
  static const Role kNoRole{};
  if (gameMode_ == nullptr) return kNoRole;
  const Role* found = nullptr;
  for (const auto& team : gameMode_->Teams()) {
    for (const auto& role : team.roles) {
      if (role.name == name) {
        found = &role;  // a later team's role of the same name wins
        break;
      }
    }
  }
  if (found != nullptr) return *found;
  const Role* fallback = gameMode_->RoleAt(0, 0);
  return fallback != nullptr ? *fallback : kNoRole;
}

std::string GameController::GetTranslate(std::string_view key) const {
  if (key.empty()) return {};
  if (const auto* store = device().Find<engine::LocalizationStore>()) return store->Get(key);
  return std::string(key);
}

std::string GameController::TryTranslateName(std::string_view name) const {
  const auto* store = device().Find<engine::LocalizationStore>();
  if (store != nullptr && !name.empty() && store->HasTranslation(name)) return store->Get(name);
  return std::string(name);
}

std::vector<int> GameController::GetRandomList(int max) {
  std::vector<int> remaining;
  for (int i = 0; i < max; ++i) remaining.push_back(i);
  std::vector<int> result;
  result.reserve(remaining.size());
  while (!remaining.empty()) {
    const int index = engine::RandomRange(device().Random(), 0, static_cast<int>(remaining.size()));
    result.push_back(remaining[static_cast<std::size_t>(index)]);
    remaining.erase(remaining.begin() + index);
  }
  return result;
}

// ---------------------------------------------------------------- round state

void GameController::UpdateRoundState(tavro::game::RoundState status, std::optional<int> targetActor) {
  if (!IsMaster()) return;
  const int value = static_cast<int>(status);
  if (!targetActor) {
    RoomPropertiesHandler::SetRoundState(RoundStateName(status));
    view_->Rpc("PhotonUpdateRoundStatus", RpcTarget::All, {value});
  } else {
    view_->RpcTo("PhotonUpdateRoundStatus", *targetActor, {value});
    view_->RpcTo("WhatToDoWhenConnected", *targetActor);
  }
}

void GameController::PhotonUpdateRoundStatus(int status) {
  const auto state = EnumFromInt<tavro::game::RoundState>(status);
  if (!state) {
    spdlog::warn("{}: PhotonUpdateRoundStatus with the unknown state {}", device().name(), status);
    return;
  }
  roundState_ = *state;
  LogMatchEvent("round_state", {{"state", RoundStateName(roundState_)}});
  OnChangeUpdateState.Raise(roundState_);
  PlayMusicFor(roundState_);
}

void GameController::PlayMusicFor(tavro::game::RoundState state) {
  std::string music;
  switch (state) {
    case RoundState::WaitPlayer: music = "Wait Players"; break;
    case RoundState::BeforeRound: music = gameMode_->GameName() + " Start Round"; break;
    case RoundState::StartRound: music = gameMode_->GameName() + " Play Round"; break;
    case RoundState::EndRound: music = "Finish Round"; break;
    case RoundState::None: return;
  }
  SoundTable::Of(device()).PlayMusic(music);
}

void GameController::ActivateWaitPlayers() {
  if (roundState_ == RoundState::WaitPlayer) return;
  UpdateRoundState(RoundState::WaitPlayer);
  WriteLocal(Props::PLACE, std::int32_t{engine::RandomRange(device().Random(), 0, 10)});
  CreatePlayer(1, true, -1);
  if (auto* parts = Parts()) {
    parts->CloseEndPanel();
    parts->StartWaitPlayersStatus();
  }
  if (auto* timer = Timer()) {
    timer->ActiveTimerPanel(false);
    timer->Stop();
  }
  gameMode_->WaitForPlayers();
}

void GameController::StartBeforeRound() {
  if (!IsMaster()) return;
  if (IsAlone()) {
    ActivateWaitPlayers();
    return;
  }
  UpdateRoundState(RoundState::BeforeRound);
  RoomPropertiesHandler::AddRound();
  if (gameMode_->HowSpawnPlayers() == HowSpawnPlayers::SpawnAndDivide) {
    DivideTeams();
  } else {
    const std::vector<int> places = GetRandomList(10);
    const int lastRole = gameMode_->LastRoleIndex(1);
    const auto* client = RealtimeOf(device());
    const auto roomPlayers = client->PlayerList();
    for (std::size_t i = 0; i < roomPlayers.size(); ++i) {
      const realtime::Player& player = *roomPlayers[i];
      const int place = places[i % places.size()];
      if (player.isLocal) {
        WriteLocal(Props::PLACE, std::int32_t{place});
        WriteLocal(Props::ROLE, std::int32_t{lastRole});
      } else {
        Props::SetSpawnPlace(player, place);
        Props::SetRole(player, lastRole);
      }
    }
  }
  device().Delay(1.0f, [self = engine::Handle<GameController>(this)] {
    if (auto* controller = self.Get(); controller != nullptr && controller->IsMaster()) {
      controller->view_->Rpc("PhotonStartBeforeRound", RpcTarget::All);
    }
  });
}

void GameController::PhotonStartBeforeRound() {
  if (IsAlone()) {
    ActivateWaitPlayers();
    return;
  }
  auto* client = RealtimeOf(device());
  Props::ResetScore(client->LocalPlayer());
  if (auto* parts = Parts()) {
    parts->RemoveAllProjectiles();
    parts->CloseEndPanel();
    parts->HideJoinTeam();
  }
  int team = 1;
  if (gameMode_->HowSpawnPlayers() == HowSpawnPlayers::SpawnAndDivide && LocalTeam() == 2) team = 2;
  CreatePlayer(team, true, -1);
  if (IsMaster()) {
    if (gameMode_->HaveBeforeRoundTime()) {
      if (auto* timer = Timer()) timer->StartBeforeRoundTimer();
    } else {
      StartRound();
    }
  }
  gameMode_->StartBeforeRound();
}

void GameController::StartRound() {
  if (!IsMaster()) return;
  if (IsAlone()) {
    ActivateWaitPlayers();
    return;
  }
  if (gameMode_->HowSpawnPlayers() == HowSpawnPlayers::SpawnThenDivide) DivideTeams();
  view_->Rpc("PhotonStartRound", RpcTarget::All);
}

void GameController::PhotonStartRound() {
  if (RoomPlayerCount() == 1 && !gameMode_->CanPlayAlone()) {
    ActivateWaitPlayers();
    return;
  }
  UpdateRoundState(RoundState::StartRound);
  if (auto* timer = Timer()) timer->StarRoundTimer();
  if (auto* parts = Parts()) parts->HideJoinTeam();

  if (gameMode_->HowSpawnPlayers() == HowSpawnPlayers::SpawnThenDivide) {
    const int team = LocalTeam();
    const Role* current = player_ ? player_->Role() : nullptr;
    const Role* wanted = gameMode_->RoleAt(team, LocalRole());
    if (current == nullptr || current->teamId != team || wanted == nullptr || wanted->name != current->name) {
      CreatePlayer(team, true, -1);
    }
  }
  Later(4.0f, &GameController::SendCheckPlayers);
  if (auto* character = player_.Get(); character != nullptr && character->Role() != nullptr) {
    if (character->Role()->whenCanControl == WhenCanControl::AfterStartRound) AllowControl(true);
    if (auto* parts = Parts()) parts->FadeScreen(false, "");
  }
  gameMode_->StartRound();
}

void GameController::DivideTeams() {
  if (!IsMaster()) return;
  const auto characters = Players();
  const int count = static_cast<int>(characters.size());
  const std::vector<int> order = GetRandomList(count);
  randomSpawnPoints_ = GetRandomList(10);
  const int opponents = gameMode_->GetMaxOponentsCount(count);

  for (int q = 0; q < count; ++q) {
    PlayerNetworkController& character = *characters[static_cast<std::size_t>(order[static_cast<std::size_t>(q)])];
    const realtime::Player* owner = character.Owner();
    if (owner == nullptr) continue;  // left; its character goes at the end of the frame
    int team = 2;
    int role = q;
    if (q >= opponents) {
      team = 1;
      role = q - opponents;
    }
    std::optional<int> place;
    switch (gameMode_->SpawnNumber()) {
      case SpawnPointNumber::Teams: place = q; break;
      case SpawnPointNumber::AllRandom: place = randomSpawnPoints_[static_cast<std::size_t>(q) % 10]; break;
      case SpawnPointNumber::TeamsRandom:
      case SpawnPointNumber::All: break;
    }
    const int roles = gameMode_->LastRoleIndex(team) + 1;
    if (role >= roles) role = roles - 1;
    spdlog::info("{}: division gives {} team {} role {}", device().name(), DisplayNameOf(*owner), team, role);
    if (owner->isLocal) {
      if (place) WriteLocal(Props::PLACE, std::int32_t{*place});
      WriteLocal(Props::ROLE, std::int32_t{role});
      WriteLocal(Props::TEAM_ID, std::int32_t{team});
    } else {
      if (place) Props::SetSpawnPlace(*owner, *place);
      Props::SetRole(*owner, role);
      Props::SetTeam(*owner, team);
    }
  }
  gameMode_->DivideTeams();
}

// ---------------------------------------------------------------- player check

void GameController::SendCheckPlayers() {
  if (IsMaster()) {
    CheckPlayers();
  } else if (view_) {
    view_->Rpc("PhotonCheckPlayers", RpcTarget::MasterClient);
  }
}

void GameController::PhotonCheckPlayers() { CheckPlayers(); }

void GameController::CheckPlayers() {
  if (!IsMaster() || gameMode_ == nullptr) return;
  if (roundState_ == RoundState::WaitPlayer) {
    if (RoomPlayerCount() >= gameMode_->PlayersToStartRound()) {
      // Several checks may find enough players within the 4 s (one per
      // newcomer); only the first start may happen, or the round would begin
      // twice and "Round" skip a number.
      device().Delay(4.0f, [self = engine::Handle<GameController>(this)] {
        auto* controller = self.Get();
        if (controller != nullptr && controller->roundState_ == RoundState::WaitPlayer) controller->StartBeforeRound();
      });
    }
    return;
  }
  if (ActivePlayersCount() <= 1 && !gameMode_->CanPlayAlone()) {
    ActivateWaitPlayers();
    return;
  }
  if (roundState_ == RoundState::EndRound && (Timer() == nullptr || !Timer()->IsActive())) {
    StartBeforeRound();
    return;
  }
  if (gameMode_->EndWhenOneTeamLeft()) {
    bool firstTeamAlive = false;
    bool secondTeamAlive = false;
    for (const auto* character : Players()) {
      if (character->Role() == nullptr || !IsAlive(*character)) continue;
      firstTeamAlive = firstTeamAlive || character->Role()->teamId == 1;
      secondTeamAlive = secondTeamAlive || character->Role()->teamId == 2;
    }
    if (gameMode_->Teams().size() == 3) {
      if (!firstTeamAlive) {
        SecondTeamWin();
      } else if (!secondTeamAlive) {
        FirstTeamWin();
      }
    }
    return;
  }
  if (gameMode_->EndWhenOnePlayerLeft()) {
    std::vector<const PlayerNetworkController*> alive;
    for (const auto* character : Players()) {
      if (character->Role() != nullptr && character->Role()->teamId == 1 && IsAlive(*character)) {
        alive.push_back(character);
      }
    }
    if (alive.empty()) {
      ActivateWaitPlayers();
    } else if (alive.size() == 1) {
      OnWinPerson(alive.front()->OwnerActor());
    }
  }
  if (gameMode_->EndStateFromMode()) gameMode_->CheckPlayers();
}

// ---------------------------------------------------------------- winning

void GameController::FirstTeamWin() { TeamWin(1); }

void GameController::SecondTeamWin() { TeamWin(2); }

void GameController::TeamWin(int teamId) {
  if (!IsMaster() || roundState_ == RoundState::EndRound) return;
  view_->Rpc("PhotonFinishRoundSettings", RpcTarget::All, {gameMode_->TeamAt(teamId)->teamName});
  FinishRound();
}

void GameController::OnWinPerson(std::optional<int> winnerActor) {
  if (!IsMaster() || roundState_ == RoundState::EndRound) return;
  if (winnerActor) view_->Rpc("PhotonFinishRoundSettings", RpcTarget::All, {protocol::PlayerRef{*winnerActor}});
  FinishRound();
}

void GameController::FinishRound() {
  if (!IsMaster() || roundState_ == RoundState::EndRound) return;
  RoomPropertiesHandler::AddRound();
  UpdateRoundState(RoundState::EndRound);
  view_->Rpc("PhotonFinishRound", RpcTarget::All);
  if (auto* timer = Timer()) timer->StartAfterRoundTimer();
}

void GameController::FinishByTime() {
  if (!IsMaster() || roundState_ == RoundState::EndRound || !gameMode_->EndWhenTimeEnded()) return;
  switch (gameMode_->TeamWinerIdWhenTimeEnded()) {
    case 0: OnWinPerson(std::nullopt); break;
    case 1: FirstTeamWin(); break;
    case 2: SecondTeamWin(); break;
    default: break;  // the round goes on until a check or the mode ends it
  }
}

void GameController::PhotonFinishRoundSettings(const std::string& team) {
  const int teamId = GetWinerTeamId(team);
  LogMatchEvent("round_result", {{"winner", team}, {"team", teamId}});
  if (auto* parts = Parts()) parts->OpenEndPanel(team, teamId);
}

void GameController::PhotonFinishRoundSettingsPlayer(int winnerActor) {
  const auto* client = RealtimeOf(device());
  const realtime::Player* winner = client != nullptr ? client->GetPlayer(winnerActor) : nullptr;
  const std::string name = winner != nullptr ? Props::DisplayName(*winner).value_or("") : "";
  LogMatchEvent("round_result", {{"winner", name}, {"team", 0}});
  if (auto* parts = Parts()) parts->OpenEndPanel(name, 0);
}

void GameController::PhotonFinishRound() {
  if (auto* parts = Parts()) parts->HideJoinTeam();
  if (auto* ui = SpectatorUI()) ui->Hide();
  if (player_) AllowControl(false);
  gameMode_->FinishRound();
}

void GameController::OnTimerStopped() {
  if (!IsMaster()) return;
  switch (roundState_) {
    case RoundState::BeforeRound: StartRound(); break;
    case RoundState::StartRound: FinishByTime(); break;
    case RoundState::EndRound: StartBeforeRound(); break;
    case RoundState::None:
    case RoundState::WaitPlayer: break;
  }
}

void GameController::PhotonStartTimer(float seconds, double sentServerTime) {
  if (auto* timer = Timer()) timer->SyncTimer(static_cast<float>(sentServerTime) + seconds);
}

// ---------------------------------------------------------------- newcomers

void GameController::PhotonPlayerConnected(int newcomerActor) {
  const auto* client = RealtimeOf(device());
  const realtime::Player* newcomer = client != nullptr ? client->GetPlayer(newcomerActor) : nullptr;
  if (newcomer == nullptr) return;
  if (auto* parts = Parts()) parts->SendConnectionStatus(DisplayNameOf(*newcomer), true);
  if (IsSocialMode()) return;
  if (IsMaster()) {
    if (auto* timer = Timer(); timer != nullptr && timer->GetRoundTime() > 0.0f) {
      timer->StartTimer(timer->GetRoundTime(), newcomerActor);
    }
    UpdateRoundState(roundState_, newcomerActor);
    CheckPlayers();
  }
  if (const realtime::Player* still = client->GetPlayer(newcomerActor)) gameMode_->PlayerConnected(*still);
}

void GameController::WhatToDoWhenConnected() {
  if (const auto name = RoomPropertiesHandler::RoundState()) {
    if (const auto state = ParseEnum<tavro::game::RoundState>(*name)) roundState_ = *state;
  }
  switch (roundState_) {
    case RoundState::WaitPlayer:
    case RoundState::EndRound: SpectateRandomPlayer(); break;
    case RoundState::BeforeRound:
    case RoundState::StartRound:
      if (gameMode_->GameType() != GameType::TDM) {
        SpectateRandomPlayer();
        if (auto* parts = Parts()) parts->ShowJoinTeam();
      }
      break;
    case RoundState::None: break;
  }
  gameMode_->Connected();
}

// ---------------------------------------------------------------- the local player

void GameController::CreatePlayer(int team, bool needChangePose, int role) {
  InstantiateLocalCharacter();
  if (!player_) return;
  SetActiveSpectator(false);
  SetPlayer(team, role);
  if (player_->Role() == nullptr) return;
  if (needChangePose) SetSpawnPlace();
  SetRoundRelatedSettings();
  if (auto* parts = Parts()) {
    parts->ShowAllControls();
    parts->CloseKillPopup();
    parts->SetVoiceActive(true);
  }
  LogMatchEvent("spawn", {{"team", team}, {"role", player_->Role()->name}, {"place", LocalPlace()}});
  OnSpawnPlayer.Raise();
  gameMode_->PlayerCreated();
}

void GameController::SetPlayer(int team, int role) {
  if (gameMode_->TeamAt(team) == nullptr) {
    spdlog::error("{}: cannot create the player in team {}: the mode {} has {} teams", device().name(), team,
                  gameMode_->GameName(), gameMode_->Teams().size());
    return;
  }
  WriteLocal(Props::TEAM_ID, std::int32_t{team});
  if (role == -1) role = LocalRole();
  if (gameMode_->RoleAt(team, role) == nullptr) {
    role = gameMode_->LastRoleIndex(team);
    WriteLocal(Props::ROLE, std::int32_t{role});
  }
  player_->Setup(gameMode_->RoleAt(team, role)->name);
}

void GameController::SetSpawnPlace() {
  PlayerNetworkController* character = player_.Get();
  if (character == nullptr || character->Role() == nullptr) return;
  MapSettings* map = MapSettings::instance();
  if (map == nullptr) return;
  const std::vector<SpawnPoint>* list = nullptr;
  switch (character->Role()->spawnPointType) {
    case SpawnPointType::Custom:
      list = gameMode_->GameType() == GameType::HungerGames ? &map->hungerGamesSpawnPoints : &map->randomSpawnPoints;
      break;
    case SpawnPointType::All: list = &map->randomSpawnPoints; break;
    case SpawnPointType::Team: {
      const int team = LocalTeam();
      if (team == 1) list = &map->firstTeamSpawnPoints;
      if (team == 2) list = &map->secondTeamSpawnPoints;
      break;
    }
    case SpawnPointType::None: break;
  }
  if (list == nullptr) return;
  const int place = LocalPlace();
  if (place < 0 || place >= static_cast<int>(list->size())) {
    spdlog::error("{}: spawn place {} is outside a list of {} points", device().name(), place, list->size());
    return;
  }
  const SpawnPoint& point = (*list)[static_cast<std::size_t>(place)];
  character->SetPosition(point.position, engine::EulerAngles(point.rotation));
}

void GameController::SetRoundRelatedSettings() {
  PlayerNetworkController* character = player_.Get();
  if (character == nullptr || character->Role() == nullptr) return;
  auto* parts = Parts();
  switch (roundState_) {
    case RoundState::WaitPlayer:
    case RoundState::StartRound:
      AllowControl(true);
      if (parts != nullptr) parts->FadeScreen(false, "");
      break;
    case RoundState::BeforeRound: {
      const Role& role = *character->Role();
      AllowControl(role.whenCanControl == WhenCanControl::BeforeStartRound);
      if (parts != nullptr) {
        if (role.fadeScreenBeforeRound) {
          parts->FadeScreen(true, GetTranslate(role.statusText));
        } else {
          parts->FadeScreen(false, "");
        }
      }
      break;
    }
    case RoundState::EndRound: AllowControl(false); break;
    case RoundState::None: break;
  }
}

void GameController::AllowControl(bool allow) {
  if (auto* character = player_.Get()) character->AllowControlPlayer(allow);
}

void GameController::WhatToDoAfterDeath() {
  if (roundState_ == RoundState::WaitPlayer) {
    CreatePlayer(1, true, -1);
    return;
  }
  PlayerNetworkController* character = player_.Get();
  if (character == nullptr || character->Role() == nullptr) return;
  switch (character->Role()->whatDoAfterDie) {
    case WhatDoAfterDie::Respawn: RespawnPlayer(); break;
    case WhatDoAfterDie::ShowDie: SetupSpectator(character->transform()); break;
    case WhatDoAfterDie::ChangeTeam: ChangePlayerTeam(); break;
  }
  Later(5.0f, &GameController::SendCheckPlayers);
}

void GameController::ChangePlayerTeam() {
  if (LocalTeam() != 1) return;  // already in team 2: stays dead
  const int role = gameMode_->LastRoleIndex(2);
  if (role < 0) return;
  WriteLocal(Props::ROLE, std::int32_t{role});
  WriteLocal(Props::TEAM_ID, std::int32_t{2});
  CreatePlayer(2, false, role);
}

void GameController::RespawnPlayer() {
  PlayerNetworkController* character = player_.Get();
  if (character == nullptr || character->Role() == nullptr) return;
  const Role role = *character->Role();
  if (MapSettings* map = MapSettings::instance()) {
    const std::vector<SpawnPoint>* list = nullptr;
    if (role.spawnPointType == SpawnPointType::All) {
      list = &map->randomSpawnPoints;
    } else if (role.teamId == 1) {
      list = &map->firstTeamSpawnPoints;
    } else if (role.teamId == 2) {
      list = &map->secondTeamSpawnPoints;
    }
    if (list != nullptr && !list->empty()) {
      WriteLocal(Props::PLACE,
                 std::int32_t{engine::RandomRange(device().Random(), 0, static_cast<int>(list->size()))});
    }
  }
  SetupSpectator(character->transform());

  const CharacterHealth* health = character->Health();
  const int killer = health != nullptr ? health->Killer().value_or(0) : 0;
  const std::string weapon = health != nullptr ? health->KillerWeapon() : std::string();
  const float delay = health != nullptr ? health->RespawnTime() : 0.0f;
  const int team = role.teamId;
  device().Delay(2.0f, [self = engine::Handle<GameController>(this), killer, weapon, delay, team] {
    auto* controller = self.Get();
    if (controller == nullptr) return;
    if (auto* parts = controller->Parts()) parts->OpenKillPopup(killer, weapon, static_cast<int>(delay), true);
    controller->device().Delay(delay, [self, team] {
      if (auto* again = self.Get()) again->CreatePlayer(team, true, -1);
    });
  });
}

// ---------------------------------------------------------------- spectating

void GameController::SetActiveSpectator(bool active) {
  if (active) {
    if (auto* parts = Parts()) parts->SetVoiceActive(false);
  } else if (auto* spectator = Spectator()) {
    spectator->Disable();
  }
  if (auto* ui = SpectatorUI()) {
    if (active && gameMode_->SpectateType() == SpectateType::Change) {
      ui->Show();
    } else {
      ui->Hide();
    }
  }
  gameMode_->Spectate();
}

void GameController::SetSpectateCamera(engine::Transform& target) {
  SetActiveSpectator(true);
  if (auto* spectator = Spectator()) spectator->SetTarget(&target);
  if (auto* character = player_.Get()) {
    character->AllowControlPlayer(false);
    character->SetThirdPerson(true);
  }
  if (auto* parts = Parts()) parts->HideAllControls();
}

void GameController::SetSpectateCamera(int playerActor) {
  if (auto* character = CharacterOf(playerActor)) SetSpectateCamera(character->transform());
}

void GameController::SetupSpectator(engine::Transform& target) {
  WriteLocal(Props::TEAM_ID, std::int32_t{0});
  SetSpectateCamera(target);
}

void GameController::SpectateRandomPlayer() {
  UpdatePlayersToSpectate();
  const auto candidates = PlayersToSpectate();
  engine::Transform* target = nullptr;
  if (!candidates.empty()) {
    const int index = engine::RandomRange(device().Random(), 0, static_cast<int>(candidates.size()));
    target = &candidates[static_cast<std::size_t>(index)]->transform();
  } else if (auto* spectator = Spectator()) {
    target = &spectator->MapCameraPoint();
  }
  if (auto* ui = SpectatorUI()) ui->SetChangeButtonsVisible(candidates.size() > 1);
  if (target != nullptr) SetupSpectator(*target);
}

void GameController::SpectateButton() {
  SpectateRandomPlayer();
  if (auto* ui = SpectatorUI()) ui->Show();
}

void GameController::SpectateNext() {
  const auto candidates = PlayersToSpectate();
  if (candidates.empty() || Spectator() == nullptr) return;
  Spectator()->SetTarget(&candidates[static_cast<std::size_t>(GetNewTargetId(true))]->transform());
}

void GameController::SpectatePrevious() {
  const auto candidates = PlayersToSpectate();
  if (candidates.empty() || Spectator() == nullptr) return;
  Spectator()->SetTarget(&candidates[static_cast<std::size_t>(GetNewTargetId(false))]->transform());
}

int GameController::GetNewTargetId(bool next) const {
  const auto candidates = PlayersToSpectate();
  const engine::Transform* target = Spectator() != nullptr ? Spectator()->Target() : nullptr;
  if (target == nullptr || candidates.empty()) return 0;
  const std::string& name = target->gameObject().name();
  const auto it = std::find_if(candidates.begin(), candidates.end(),
                               [&name](const PlayerNetworkController* c) { return c->gameObject().name() == name; });
  if (it == candidates.end()) return 0;
  const int index = static_cast<int>(it - candidates.begin());
  const int count = static_cast<int>(candidates.size());
  return next ? (index + 1) % count : (index + count - 1) % count;
}

void GameController::UpdatePlayersToSpectate() {
  playersToSpectate_.clear();
  for (auto* character : Players()) {
    if (character->Role() != nullptr && character->Role()->teamId != 0) playersToSpectate_.emplace_back(character);
  }
}

void GameController::OnSpectatePlayer(engine::Transform& target) {
  if (auto* ui = SpectatorUI(); ui != nullptr && ui->nowSpectateName) {
    ui->nowSpectateName->SetText(target.gameObject().name());
  }
  LogMatchEvent("spectate", {{"target", target.gameObject().name()}});
}

// ---------------------------------------------------------------- chat

void GameController::SendChat(const std::string& text) {
  auto* client = RealtimeOf(device());
  if (client == nullptr || !client->InRoom() || !view_) return;
  const realtime::Player& local = client->LocalPlayer();
  std::string name = DisplayNameOf(local);
  glm::vec4 colour{1.0f, 1.0f, 1.0f, 1.0f};
  if (roundState_ != RoundState::WaitPlayer && gameMode_->GameType() == GameType::HideAndSeek) {
    if (const auto* team = gameMode_->TeamAt(LocalTeam())) colour = team->teamColor;
  }
  view_->Rpc("PhotonOnSendChat", RpcTarget::All,
             {name, text, ColorTypeConverter::ToRGBHex(colour), protocol::PlayerRef{local.actorNumber}});
}

void GameController::PhotonOnSendChat(const std::string& senderName, const std::string& text,
                                      const std::string& colour, int senderActor) {
  const auto* client = RealtimeOf(device());
  const realtime::Player* sender = client != nullptr ? client->GetPlayer(senderActor) : nullptr;
  std::string name = TryTranslateName(senderName);
  if (sender != nullptr && Props::IsDead(*sender)) {
    if (!LocalIsDead()) return;  // the dead talk among themselves
    name = "*" + GetTranslate("DEAD") + "* " + name;
  }
  if (auto* parts = Parts()) parts->AddChatLine(name, text, colour);
}

void GameController::PhotonOnSendUIStatus(const std::string& text) {
  if (auto* parts = Parts()) parts->OnNewStatusLine(text);
}

void GameController::PhotonOnSendUIMainStatus(const std::string& text) {
  if (auto* parts = Parts()) parts->ShowMainStatus(text, 5.0f);
}

// ---------------------------------------------------------------- leaving, pause, others

void GameController::LeaveServer() {
  auto* client = RealtimeOf(device());
  if (client == nullptr || !client->InRoom()) return;
  leaving_ = true;
  client->DestroyOwnObjects();
  client->LeaveRoom();
  client->Flush();
}

void GameController::OnLeftRoom() {
  auto* client = RealtimeOf(device());
  pendingOwnWrites_.clear();
  if (client != nullptr) Props::Reset(client->LocalPlayer());
  if (gameMode_ == nullptr) return;
  if (auto* parts = Parts()) parts->OpenQuitFader();
  SoundTable::Of(device()).PlayMusic("Main Menu");
  gameMode_->Disconnected();
  device().Delay(0.15f, [self = engine::Handle<GameController>(this)] {
    if (auto* controller = self.Get()) LoadLauncher(controller->device());
  });
}

void GameController::OnApplicationPause(bool paused) {
  if (gameMode_ == nullptr || IsSocialMode()) return;
  auto* client = RealtimeOf(device());
  if (client == nullptr) return;
  if (paused && IsMaster() && RoomPlayerCount() >= 2) {
    const auto roomPlayers = client->PlayerList();
    const auto self = std::find_if(roomPlayers.begin(), roomPlayers.end(),
                                   [](const realtime::Player* p) { return p->isLocal; });
    if (self != roomPlayers.end()) {
      const auto next = std::next(self) != roomPlayers.end() ? std::next(self) : roomPlayers.begin();
      client->SetMasterClient((*next)->actorNumber);
      client->Flush();
    }
  }
  auto* parts = Parts();
  if (parts == nullptr || !parts->IsWatchingRewardedAdvert()) LeaveServer();
}

void GameController::OnPlayerLeftRoom(const realtime::Player& player) {
  if (gameMode_ == nullptr) return;
  if (auto* parts = Parts()) parts->SendConnectionStatus(DisplayNameOf(player), false);
  Later(4.0f, &GameController::SendCheckPlayers);
}

void GameController::OnMasterClientSwitched(const realtime::Player& /*newMaster*/) {
  if (gameMode_ == nullptr) return;
  Later(4.0f, &GameController::SendCheckPlayers);
}

void GameController::AddPlayer(PlayerNetworkController& character) {
  for (const auto& handle : players_) {
    if (handle.Get() == &character) return;
  }
  players_.emplace_back(&character);
  OnPlayersCountChanged.Raise();
  if (gameMode_ != nullptr) gameMode_->PlayersCountChanged();
}

void GameController::RemovePlayer(PlayerNetworkController& character) {
  const auto before = players_.size();
  std::erase_if(players_, [&character](const auto& handle) { return !handle || handle.Get() == &character; });
  if (players_.size() == before) return;
  OnPlayersCountChanged.Raise();
  if (gameMode_ != nullptr) gameMode_->PlayersCountChanged();
}

}  // namespace tavro::game
