/*
 * Runs one match on a peer: it holds the round state and passes room events, RPCs and timer ends
 * to the mode, the UI and the helpers for spawning, spectating and chat. Round moves are decided
 * on the master client, which stores the state in the room and sends it by RPC; peers take it in
 * through ApplyRoundState. OnTimerStopped and CheckPlayers push the cycle from waiting through
 * before-round and play to the end. Awake must find the mode and build the view and helpers first;
 * otherwise gameMode_ stays null and Start does nothing.
 */
#include "game/match/game_controller.h"

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

#include "game/account/settings.h"
#include "game/match/advert_watching.h"
#include "game/match/camera_controller.h"
#include "game/match/character_health.h"
#include "game/match/game_mode.h"
#include "game/match/game_mode_registry.h"
#include "game/match/main_settings.h"
#include "game/match/match_backend.h"
#include "game/match/match_chat.h"
#include "game/match/match_event_log.h"
#include "game/match/match_spectating.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/network_view.h"
#include "game/match/own_player_properties.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/match/player_spawning.h"
#include "game/match/realtime_access.h"
#include "game/match/room_properties.h"
#include "game/match/round_transitions.h"
#include "game/match/sound_table.h"
#include "game/match/spectator.h"
#include "game/match/spectator_ui.h"
#include "game/match/timer_controller.h"
#include "game/match/translate_key.h"
#include "game/match/voice_manager.h"
#include "game/match/voting_controller.h"
#include "platform/engine/camera.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/localization/localization_store.h"
#include "platform/engine/math.h"
#include "platform/engine/prefs/preference_store.h"
#include "platform/engine/scenes.h"
#include "platform/engine/transform.h"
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
  // Looked up again on each Instance call, and Get() may give null, so callers of Instance must be
  // ready for null even after a match has been opened on the device.
  engine::Handle<GameController> controller;
};

std::string RoundStateName(RoundState state) { return std::string(EnumName(state)); }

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

GameController::~GameController() = default;

void GameController::SetSceneParts(engine::Handle<TimerController> timer,
                                   engine::Handle<tavro::game::Spectator> spectator,
                                   engine::Handle<tavro::game::SpectatorUI> spectatorUI,
                                   engine::Handle<engine::Transform> hudParent) {
  timer_ = std::move(timer);
  spectator_ = std::move(spectator);
  spectatorUI_ = std::move(spectatorUI);
  hudParent_ = std::move(hudParent);
}

// Sets up in dependency order: room, mode, view with its RPC handlers, helpers, timer, repeated
// calls and last the local character. Both early returns leave gameMode_ null, which Start and
// callbacks such as OnPlayerLeftRoom test before acting.
void GameController::Awake() {
  engine::Device& dev = device();
  realtime::RealtimeClient* client = RealtimeOf(dev);
  if (client == nullptr || !client->IsConnected() || !client->InRoom()) {
    spdlog::warn("{}: match scene opened without a room; back to the launcher", dev.name());
    LoadLauncher(dev);
    return;
  }

  // The device keeps one record that is reused, so a later match scene replaces the handle instead
  // of adding a second record.
  auto* current = dev.Find<CurrentGameController>();
  if (current == nullptr) current = &dev.Emplace<CurrentGameController>();
  current->controller = this;
  client->SetMessageQueueRunning(true);
  client->SetKeepAliveInBackground(kKeepAliveInBackgroundSeconds);
  realtimeNotices_ = client->AddCallbackTarget(*this);

  Props::ResetScore(client->LocalPlayer());
  // The player's settings live in the device's preference store, when it has one.
  if (dev.Find<engine::PreferenceStore>() != nullptr) Settings::Load();

  ownProperties_ = std::make_unique<OwnPlayerProperties>(dev);
  // A room without a mode property gives an empty name here. A name without a settings record, or
  // a record the registry makes no rules from, leaves gameMode_ null and ends in the refusal
  // below.
  const std::string modeName = RoomPropertiesHandler::GameMode().value_or("");
  if (auto* settings = MainSettings()) {
    if (auto record = settings->FindGameMode(modeName)) gameMode_ = GameModeRegistry::Of(dev).Make(std::move(record));
  }
  if (gameMode_ == nullptr) {
    const std::string text = fmt::format(
        "room \"{}\" plays the game mode \"{}\", which has no rule object; "
        "leaving for the launcher",
        client->CurrentRoom()->name, modeName);
    spdlog::error("{}: {}", dev.name(), text);
    LogMatchEvent("error", {{"text", text}});
    // The leave request is flushed before the scene changes. Should OnLeftRoom be raised by it,
    // that method stops at its own null test of gameMode_, so it does not load the launcher a
    // second time.
    client->LeaveRoom();
    client->Flush();
    LoadLauncher(dev);
    return;
  }

  // The view has to exist before RegisterRpcs, which dereferences view_. Binding it to a constant
  // id gives the controller the same id on each peer, so an RPC sent from one finds its
  // counterpart on the others.
  view_ = &gameObject().AddComponent<NetworkView>();
  view_->BindSceneView(kGameControllerViewId);
  RegisterRpcs();
  spectating_ = std::make_unique<MatchSpectating>(*this);
  chat_ = std::make_unique<MatchChat>(*this);
  spawning_ = std::make_unique<PlayerSpawning>(*this);
  if (auto* voting = Voting()) voting->Init();

  voiceManager_ = gameObject().GetComponent<VoiceManager>();
  if (auto* voice = VoiceChat()) voice->Init();
  if (auto* timer = Timer()) {
    // Subscribed ahead of Init, so a stop raised from Init onward reaches OnTimerStopped. The
    // returned subscription is kept in a member because dropping it would end the callback.
    timerStopped_ = timer->OnStopTimer.Subscribe([this] { OnTimerStopped(); });
    timer->Init();
  }
  gameMode_->Init();
  spectating_->BindButtons();

  // The first number is the delay and the second the interval: the ping is written after 1 s and
  // then every 10 s, while FrequentUpdate runs every 0.1 s.
  InvokeRepeating([this] { UpdatePing(); }, 1.0f, 10.0f);
  InvokeRepeating([this] { FrequentUpdate(); }, 1.0f, 0.1f);
  pauseNotice_ = dev.ApplicationPause.Subscribe([this](bool paused) { OnApplicationPause(paused); });

  // By now the mode, the RPC handlers and the helpers exist, so a character that registers itself
  // through AddPlayer finds gameMode_ set and the mode hears of the new count.
  InstantiateLocalCharacter();
}

// Binds RPC names to methods. Arguments are fetched as pointers by position and type, and a
// handler that takes arguments does nothing when one it needs is null, so a malformed call is
// dropped. The names are the wire contract between peers: the strings given to Rpc and RpcTo in
// the methods below must match them exactly.
void GameController::RegisterRpcs() {
  NetworkView& view = *view_;
  view.RegisterRpc("PhotonUpdateRoundStatus", [this](const RpcArgs& args, const RpcInfo&) {
    if (const int* status = RpcArg<int>(args, 0)) PhotonUpdateRoundStatus(*status);
  });
  view.RegisterRpc("WhatToDoWhenConnected", [this](const RpcArgs&, const RpcInfo&) { WhatToDoWhenConnected(); });
  view.RegisterRpc("PhotonPlayerConnected", [this](const RpcArgs& args, const RpcInfo&) {
    if (const auto* who = RpcArg<protocol::PlayerRef>(args, 0)) PhotonPlayerConnected(who->actorNumber);
  });
  view.RegisterRpc("PhotonStartBeforeRound", [this](const RpcArgs&, const RpcInfo&) { PhotonStartBeforeRound(); });
  view.RegisterRpc("PhotonStartRound", [this](const RpcArgs&, const RpcInfo&) { PhotonStartRound(); });
  view.RegisterRpc("PhotonFinishRound", [this](const RpcArgs&, const RpcInfo&) { PhotonFinishRound(); });
  view.RegisterRpc("PhotonCheckPlayers", [this](const RpcArgs&, const RpcInfo&) { PhotonCheckPlayers(); });
  // Two forms under one name, told apart by the argument's type.
  view.RegisterRpc("PhotonFinishRoundSettings", [this](const RpcArgs& args, const RpcInfo&) {
    if (const auto* team = RpcArg<std::string>(args, 0)) {
      PhotonFinishRoundSettings(*team);
    } else if (const auto* winner = RpcArg<protocol::PlayerRef>(args, 0)) {
      PhotonFinishRoundSettingsPlayer(winner->actorNumber);
    }
  });
  view.RegisterRpc("PhotonStartTimer", [this](const RpcArgs& args, const RpcInfo& info) {
    if (const float* seconds = RpcArg<float>(args, 0)) PhotonStartTimer(*seconds, info.sentServerTime);
  });
  view.RegisterRpc("PhotonOnSendChat", [this](const RpcArgs& args, const RpcInfo&) {
    const auto* name = RpcArg<std::string>(args, 0);
    const auto* text = RpcArg<std::string>(args, 1);
    const auto* colour = RpcArg<std::string>(args, 2);
    const auto* sender = RpcArg<protocol::PlayerRef>(args, 3);
    if (name != nullptr && text != nullptr && colour != nullptr && sender != nullptr) {
      PhotonOnSendChat(*name, *text, *colour, sender->actorNumber);
    }
  });
  view.RegisterRpc("PhotonOnSendUIStatus", [this](const RpcArgs& args, const RpcInfo&) {
    if (const auto* text = RpcArg<std::string>(args, 0)) PhotonOnSendUIStatus(*text);
  });
  view.RegisterRpc("PhotonOnSendUIMainStatus", [this](const RpcArgs& args, const RpcInfo&) {
    if (const auto* text = RpcArg<std::string>(args, 0)) PhotonOnSendUIMainStatus(*text);
  });
  view.RegisterRpc("PhotonStartVote", [this](const RpcArgs& args, const RpcInfo& info) {
    const int* voteType = RpcArg<int>(args, 0);
    const int* subject = RpcArg<int>(args, 1);
    const int* starter = RpcArg<int>(args, 2);
    VotingController* voting = Voting();
    if (voting != nullptr && voteType != nullptr && subject != nullptr && starter != nullptr) {
      // The starter comes from the arguments and info.sender from the RPC itself, so the voting
      // controller gets both the claimed and the actual caller and can compare them.
      voting->PhotonStartVote(*voteType, *subject, *starter, info.sender);
    }
  });
  view.RegisterRpc("PhotonVote", [this](const RpcArgs& args, const RpcInfo& info) {
    const bool* vote = RpcArg<bool>(args, 0);
    const int* voter = RpcArg<int>(args, 1);
    VotingController* voting = Voting();
    if (voting != nullptr && vote != nullptr && voter != nullptr) voting->PhotonVote(*vote, *voter, info.sender);
  });
  view.RegisterRpc("PhotonEndVote", [this](const RpcArgs& args, const RpcInfo& info) {
    const bool* verdict = RpcArg<bool>(args, 0);
    if (VotingController* voting = Voting(); voting != nullptr && verdict != nullptr) {
      voting->PhotonEndVote(*verdict, info.sender);
    }
  });
  view.RegisterRpc("PhotonSendFriendshipRequest", [this](const RpcArgs& args, const RpcInfo& info) {
    const auto* senderName = RpcArg<std::string>(args, 0);
    const auto* senderId = RpcArg<std::string>(args, 1);
    const auto* receiverName = RpcArg<std::string>(args, 2);
    if (senderName != nullptr && senderId != nullptr && receiverName != nullptr) {
      PhotonSendFriendshipRequest(*senderName, *senderId, *receiverName, info.sender);
    }
  });
  view.RegisterRpc("PhotonFriendshipRequestAnswer", [this](const RpcArgs& args, const RpcInfo& info) {
    const auto* senderName = RpcArg<std::string>(args, 0);
    const auto* senderId = RpcArg<std::string>(args, 1);
    const auto* receiverId = RpcArg<std::string>(args, 2);
    const auto* receiverName = RpcArg<std::string>(args, 3);
    const bool* answer = RpcArg<bool>(args, 4);
    if (senderName != nullptr && senderId != nullptr && receiverId != nullptr && receiverName != nullptr &&
        answer != nullptr) {
      PhotonFriendshipRequestAnswer(*senderName, *senderId, *receiverId, *receiverName, *answer, info.sender);
    }
  });
}

void GameController::SetCameraController(engine::Handle<tavro::game::CameraController> rig) {
  cameraController_ = std::move(rig);
  engine::Camera* camera = cameraController_ ? cameraController_->MainCamera() : nullptr;
  // The camera transform is cached beside the rig and must change with it; an empty rig, or one
  // without a main camera, clears it to null.
  mainCamera_ = camera != nullptr ? &camera->transform() : nullptr;
}

void GameController::InstantiateLocalCharacter() {
  // Awake calls this once and CreatePlayer calls it again before each spawn. An existing character
  // therefore ends the call, while an earlier attempt that failed is simply tried again.
  if (player_) return;
  auto* client = RealtimeOf(device());
  auto* settings = MainSettings();
  if (client == nullptr || settings == nullptr) return;
  // Instantiate returns a view id rather than an object, so the character is found through the
  // network object table and then by component. The quaternion is given w first, so (1, 0, 0, 0)
  // means no rotation.
  const int viewId = client->Instantiate(settings->player(), glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  auto* objects = NetworkObjects::Of(device());
  NetworkView* view = objects != nullptr ? objects->Find(viewId) : nullptr;
  auto* character = view != nullptr ? view->gameObject().GetComponent<PlayerNetworkController>() : nullptr;
  if (character == nullptr) {
    spdlog::error("{}: the player template \"{}\" gave no networked character", device().name(), settings->player());
    return;
  }
  player_ = character;
}

engine::Transform* GameController::LookOrigin() const { return player_ ? player_->cameraTarget.Get() : nullptr; }

void GameController::Start() {
  // Awake gave up and is already on its way to the launcher, so view_ and the helpers used below
  // were not created.
  if (gameMode_ == nullptr) return;
  if (auto* parts = SubControllers()) parts->OpenInitializationScreen();
  InvokeRepeating([this] { ReportPlayedTime(); }, 60.0f, 60.0f);

  // Modes without rounds need no master decision: each peer spawns itself and takes control at
  // once.
  if (!gameMode_->PlaysRounds()) {
    CreatePlayer(gameMode_->Settings().TeamToJoinId(), true, -1);
    AllowControl(true);
    return;
  }
  // The master opens the round cycle. A mode that can be played alone starts straight away; any
  // other waits, and CheckPlayers starts the round once enough players are in the room.
  if (IsMaster()) {
    if (gameMode_->Settings().CanPlayAlone()) {
      StartBeforeRound();
    } else {
      ActivateWaitPlayers();
    }
    return;
  }
  if (gameMode_->IsSocialRoom()) {
    CreatePlayer(gameMode_->Settings().TeamToJoinId(), true, -1);
    return;
  }
  // A peer that joins a round-based match does not spawn here. It starts watching someone after 1
  // s and announces itself to the others; the master answers from PhotonPlayerConnected with the
  // round state, and WhatToDoWhenConnected then decides what the newcomer sees.
  Later(1.0f, &GameController::SpectateRandomPlayer);
  auto* client = RealtimeOf(device());
  view_->Rpc("PhotonPlayerConnected", RpcTarget::Others, {protocol::PlayerRef{client->LocalPlayer().actorNumber}});
}

void GameController::Update() {
  OnUpdate.Raise();
  if (gameMode_ != nullptr) gameMode_->Update();
}

// Ends the registration made in Awake, so the realtime client stops calling into a controller that
// is being destroyed.
void GameController::OnDestroy() { realtimeNotices_.Reset(); }

void GameController::FrequentUpdate() {
  // Awake schedules this method every 0.1 s, so the mode's UpdateEverySecond is called about ten
  // times a second; rules placed there must not count calls as seconds.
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
  if (auto* backend = device().Find<MatchBackend>()) backend->AddPlayedTime(gameMode_->Settings().GameName());
}

// ---------------------------------------------------------------- helpers

void GameController::Later(float seconds, void (GameController::*fn)()) {
  device().Delay(seconds, [self = engine::Handle<GameController>(this), fn] {
    if (auto* controller = self.Get()) (controller->*fn)();
  });
}

MatchSubControllers* GameController::SubControllers() const { return device().Find<MatchSubControllers>(); }

VotingController* GameController::Voting() const { return gameObject().GetComponent<VotingController>(); }

tavro::game::MainSettings* GameController::MainSettings() const { return tavro::game::MainSettings::Of(device()); }

bool GameController::IsMaster() const {
  const auto* client = RealtimeOf(device());
  // Without a client or outside a room the answer is false, so the steps guarded by it simply do
  // not run while the peer is leaving.
  return client != nullptr && client->InRoom() && client->IsMasterClient();
}

// Checks a claimed identity against the properties of the actor that really sent the call. Both id
// and shown name must match. An empty id is refused, otherwise an empty claim would match a player
// whose id is not set.
bool GameController::IsActorNamed(int actor, const std::string& id, const std::string& name) const {
  const auto* client = RealtimeOf(device());
  const realtime::Player* player = client != nullptr && client->InRoom() ? client->GetPlayer(actor) : nullptr;
  if (player == nullptr || id.empty()) return false;
  return Props::Id(*player) == id && Props::ShownName(*player) == name;
}

int GameController::RoomPlayerCount() const {
  const auto* client = RealtimeOf(device());
  const realtime::Room* room = client != nullptr ? client->CurrentRoom() : nullptr;
  return room != nullptr ? room->PlayerCount() : 0;
}

PlayerNetworkController* GameController::Player() const { return player_.Get(); }

// Skips handles that no longer resolve, so the result can be shorter than players_ and its indices
// must not be used on players_.
std::vector<PlayerNetworkController*> GameController::Players() const {
  std::vector<PlayerNetworkController*> out;
  for (const auto& handle : players_) {
    if (auto* character = handle.Get()) out.push_back(character);
  }
  return out;
}

std::vector<PlayerNetworkController*> GameController::PlayersToSpectate() const {
  return spectating_ != nullptr ? spectating_->PlayersToSpectate() : std::vector<PlayerNetworkController*>{};
}

// Either sign of death is enough: the health component on this peer or the property its owner
// sent. A character without a health component or without an owner is not counted as dead on that
// ground.
bool GameController::IsAlive(const PlayerNetworkController& character) const {
  const CharacterHealth* health = character.Health();
  if (health != nullptr && health->IsDead()) return false;
  // The owner announces its death through "isDead" before anyone checks.
  const realtime::Player* owner = character.Owner();
  return owner == nullptr || !Props::IsDead(*owner);
}

void GameController::WritePlayer(const realtime::Player& player, std::string_view key, std::int32_t value) {
  // The local player's values go through ownProperties_, where Team() and Role() are read later;
  // other players' values are set directly. Writing the local player with Props::Set would leave
  // ownProperties_ without the new value until an update comes back.
  if (player.isLocal) {
    ownProperties_->Write(key, value);
  } else {
    Props::Set(player, key, value);
  }
}

void GameController::OnPlayerPropertiesUpdate(const realtime::Player& target, const protocol::PropertyTable& changed) {
  // Only the local player's changes matter to ownProperties_, which compares what came back with
  // what it wrote; other players' updates are ignored here.
  if (target.isLocal) ownProperties_->Settle(changed);
}

// ---------------------------------------------------------------- queries

bool GameController::IsAlone() const {
  // Exactly one player counts as alone, and only in a mode that cannot be played alone. A count of
  // 0, which RoomPlayerCount gives when there is no room, is not alone.
  return RoomPlayerCount() == 1 && gameMode_ != nullptr && !gameMode_->Settings().CanPlayAlone();
}

int GameController::PlayersToStart() const {
  // How many players are still wanted: with 4 needed and 1 present it gives 3. It is not clamped,
  // so 6 present gives -2, and callers must treat 0 or less as enough.
  return gameMode_ != nullptr ? gameMode_->Settings().PlayersToStartRound() - RoomPlayerCount() : 0;
}

int GameController::CurrentRound() const { return RoomPropertiesHandler::Round(); }

bool GameController::IsLastRound() const {
  return gameMode_ != nullptr && CurrentRound() >= gameMode_->Settings().RoundsCount();
}

bool GameController::IsMultipleRounds() const {
  return gameMode_ != nullptr && gameMode_->Settings().RoundsCount() > 1;
}

// The result is the index in the mode's team list. An unknown name gives 0, the same value as the
// first entry, so the caller cannot tell the two apart.
int GameController::GetWinerTeamId(std::string_view teamName) const {
  if (gameMode_ == nullptr) return 0;
  const auto& teams = gameMode_->Settings().Teams();
  for (std::size_t i = 0; i < teams.size(); ++i) {
    if (teams[i].teamName == teamName) return static_cast<int>(i);
  }
  return 0;
}

// Counts by the team property of the players in the room, whether or not their characters exist
// here. ActivePlayersCount goes by characters and their roles instead, so the two can differ while
// players are spawning.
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
    // A character without a role, or with a role in team 0, is not taking part. CheckPlayers
    // relies on this to fall back to waiting when one active player or none is left.
    if (character->Role() != nullptr && character->Role()->teamId != 0) ++count;
  }
  return count;
}

const Role& GameController::GetRoleByName(std::string_view name) const {
  // Static because the method returns a reference: the empty role must outlive the call. It is the
  // last resort, after the named role and then the first role of team 0.
  static const Role kNoRole{};
  if (gameMode_ == nullptr) return kNoRole;
  const Role* found = nullptr;
  for (const auto& team : gameMode_->Settings().Teams()) {
    for (const auto& role : team.roles) {
      if (role.name == name) {
        found = &role;  // a later team's role of the same name wins
        break;
      }
    }
  }
  if (found != nullptr) return *found;
  const Role* fallback = gameMode_->Settings().RoleAt(0, 0);
  return fallback != nullptr ? *fallback : kNoRole;
}

std::string GameController::GetTranslate(std::string_view key) const { return TranslateKey(device(), key); }

std::string GameController::TryTranslateName(std::string_view name) const {
  const auto* store = device().Find<engine::LocalizationStore>();
  if (store != nullptr && !name.empty() && store->HasTranslation(name)) return store->Get(name);
  return std::string(name);
}

// Returns the numbers 0 to max - 1 in random order without repeats, by drawing from a shrinking
// list. With max 3, drawing index 1 from {0, 1, 2} gives 1 and leaves {0, 2}; index 1 then gives
// 2, and 0 comes last: {1, 2, 0}. A max of 0 gives an empty list.
std::vector<int> GameController::GetRandomList(int max) {
  std::vector<int> remaining;
  for (int i = 0; i < max; ++i) remaining.push_back(i);
  std::vector<int> result;
  result.reserve(remaining.size());
  while (!remaining.empty()) {
    // The size is passed as the upper bound and the result is used as an index, so this depends on
    // RandomRange leaving its upper bound out.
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
  if (targetActor) {
    view_->RpcTo("PhotonUpdateRoundStatus", *targetActor, {value});
    view_->RpcTo("WhatToDoWhenConnected", *targetActor);
    return;
  }
  if (!AcceptRoundMove(status)) return;
  // The property serves those who were not there for the RPC: WhatToDoWhenConnected reads it on a
  // newcomer.
  RoomPropertiesHandler::SetRoundState(RoundStateName(status));
  view_->Rpc("PhotonUpdateRoundStatus", RpcTarget::All, {value});
}

// Asks whether roundState_ may move to the new state and logs a refusal. It changes nothing
// itself; roundState_ is set in ApplyRoundState alone.
bool GameController::AcceptRoundMove(tavro::game::RoundState to) const {
  if (IsRoundMoveAllowed(roundState_, to)) return true;
  spdlog::info("{}: the round cannot move from {} to {}", device().name(), EnumName(roundState_), EnumName(to));
  return false;
}

void GameController::ApplyRoundState(tavro::game::RoundState state) {
  // A repeated state is dropped first, so a newcomer that gets the state by RPC and then reads it
  // again from the room property raises the events once. The transition is checked here too,
  // because a peer's own state can differ from the master's.
  if (state == roundState_ || !AcceptRoundMove(state)) return;
  // Set before the event, the music and the mode's hook, so code they run that asks the controller
  // sees the new state.
  roundState_ = state;
  LogMatchEvent("round_state", {{"state", RoundStateName(roundState_)}});
  OnChangeUpdateState.Raise(roundState_);
  PlayMusicFor(roundState_);
  gameMode_->RoundStateChanged(roundState_);
}

void GameController::PhotonUpdateRoundStatus(int status) {
  // The number comes from another peer, so it is converted with a check, and an unknown value is
  // logged and leaves the state as it was.
  const auto state = EnumFromInt<tavro::game::RoundState>(status);
  if (!state) {
    spdlog::warn("{}: PhotonUpdateRoundStatus with the unknown state {}", device().name(), status);
    return;
  }
  ApplyRoundState(*state);
}

// Waiting and the round's end share one track name across modes, while the other two are built
// from the game name: a mode called Arena would ask for "Arena Start Round" and "Arena Play
// Round". The None case returns so that no empty name is played.
void GameController::PlayMusicFor(tavro::game::RoundState state) {
  std::string music;
  switch (state) {
    case RoundState::WaitPlayer: music = "Wait Players"; break;
    case RoundState::BeforeRound: music = gameMode_->Settings().GameName() + " Start Round"; break;
    case RoundState::StartRound: music = gameMode_->Settings().GameName() + " Play Round"; break;
    case RoundState::EndRound: music = "Finish Round"; break;
    case RoundState::None: return;
  }
  SoundTable::Of(device()).PlayMusic(music);
}

void GameController::ActivateWaitPlayers() {
  // Tests the move directly instead of through AcceptRoundMove, because this method is the
  // fallback of many callers and a refusal here is ordinary, not worth a log line.
  if (!IsRoundMoveAllowed(roundState_, RoundState::WaitPlayer)) return;
  UpdateRoundState(RoundState::WaitPlayer);
  // A random place from 0 to 9 is written before CreatePlayer, so the spawn that follows can
  // already use it.
  ownProperties_->Write(Props::PLACE, std::int32_t{engine::RandomRange(device().Random(), 0, 10)});
  CreatePlayer(1, true, -1);
  if (auto* parts = SubControllers()) {
    parts->CloseEndPanel();
    parts->StartWaitPlayersStatus();
  }
  if (auto* timer = Timer()) {
    timer->ActiveTimerPanel(false);
    timer->Stop();
  }
  gameMode_->WaitForPlayers();
}

// First half of opening a round, on the master: publish the state, count the round and hand out
// teams or places. The second half, PhotonStartBeforeRound, runs on each peer a second later.
void GameController::StartBeforeRound() {
  if (!IsMaster()) return;
  if (IsAlone()) {
    ActivateWaitPlayers();
    return;
  }
  // UpdateRoundState makes the same check but returns nothing, so it is tested here first;
  // otherwise a refused move would still raise the round number and rewrite the players' places
  // and roles.
  if (!AcceptRoundMove(RoundState::BeforeRound)) return;
  UpdateRoundState(RoundState::BeforeRound);
  RoomPropertiesHandler::AddRound();
  const GameSettings& settings = gameMode_->Settings();
  if (settings.HowSpawnPlayers() == HowSpawnPlayers::SpawnAndDivide) {
    DivideTeams();
  } else {
    const std::vector<int> places = GetRandomList(10);
    const int lastRole = settings.LastRoleIndex(1);
    const auto roomPlayers = RealtimeOf(device())->PlayerList();
    for (std::size_t i = 0; i < roomPlayers.size(); ++i) {
      // Ten places are shuffled and dealt out in player order. The modulo keeps larger rooms in
      // range: the eleventh player, i = 10, shares places[0] with the first.
      WritePlayer(*roomPlayers[i], Props::PLACE, places[i % places.size()]);
      WritePlayer(*roomPlayers[i], Props::ROLE, lastRole);
    }
  }
  // The second of delay gives the property writes above time to reach the peers, which read their
  // team in PhotonStartBeforeRound. Mastership is tested again because it may pass to another peer
  // in that second.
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
  Props::ResetScore(RealtimeOf(device())->LocalPlayer());
  if (auto* parts = SubControllers()) {
    parts->CloseEndPanel();
    parts->HideJoinTeam();
  }
  const GameSettings& settings = gameMode_->Settings();
  // Everyone spawns in team 1 unless the teams were divided beforehand and this player drew team
  // 2. With SpawnThenDivide the real team is settled later, in PhotonStartRound.
  int team = 1;
  if (settings.HowSpawnPlayers() == HowSpawnPlayers::SpawnAndDivide && ownProperties_->Team() == 2) team = 2;
  CreatePlayer(team, true, -1);
  // Every peer runs this method, but one alone may drive the clock. The master either starts the
  // countdown, whose end leads to StartRound through OnTimerStopped, or starts the round directly
  // when the mode has no before-round time.
  if (IsMaster()) {
    if (settings.HaveBeforeRoundTime()) {
      if (auto* timer = Timer()) timer->StartBeforeRoundTimer();
    } else {
      StartRound();
    }
  }
  gameMode_->StartBeforeRound();
}

// Reached when the before-round countdown ends, or straight from PhotonStartBeforeRound. The
// player count is checked again, since others may have left during the countdown.
void GameController::StartRound() {
  if (!IsMaster()) return;
  if (IsAlone()) {
    ActivateWaitPlayers();
    return;
  }
  if (!AcceptRoundMove(RoundState::StartRound)) return;
  // Teams are written before the RPC goes out, because PhotonStartRound compares the assigned team
  // and role with the character already spawned.
  if (gameMode_->Settings().HowSpawnPlayers() == HowSpawnPlayers::SpawnThenDivide) DivideTeams();
  view_->Rpc("PhotonStartRound", RpcTarget::All);
}

void GameController::PhotonStartRound() {
  const GameSettings& settings = gameMode_->Settings();
  if (RoomPlayerCount() == 1 && !settings.CanPlayAlone()) {
    ActivateWaitPlayers();
    return;
  }
  // Has an effect on the master only; the other peers change state when the
  // PhotonUpdateRoundStatus it sends arrives.
  UpdateRoundState(RoundState::StartRound);
  if (auto* timer = Timer()) timer->StarRoundTimer();
  if (auto* parts = SubControllers()) parts->HideJoinTeam();

  if (settings.HowSpawnPlayers() == HowSpawnPlayers::SpawnThenDivide) {
    const int team = ownProperties_->Team();
    const Role* current = player_ ? player_->Role() : nullptr;
    const Role* wanted = settings.RoleAt(team, ownProperties_->Role());
    // Respawns only when the division changed something. A player spawned in team 1 and drawn into
    // team 2 is created again; one who stays in team 1 with the same role name keeps the
    // character. A missing current or wanted role also leads to a respawn.
    if (current == nullptr || current->teamId != team || wanted == nullptr || wanted->name != current->name) {
      CreatePlayer(team, true, -1);
    }
  }
  // Each peer asks for a check 4 s into the round, which catches players who left while it was
  // starting. CheckPlayers acts on the master alone, so several requests do no more than repeat
  // the same test.
  Later(4.0f, &GameController::SendCheckPlayers);
  if (auto* character = player_.Get(); character != nullptr && character->Role() != nullptr) {
    if (character->Role()->whenCanControl == WhenCanControl::AfterStartRound) AllowControl(true);
    if (auto* parts = SubControllers()) parts->FadeScreen(false, "");
  }
  gameMode_->StartRound();
}

// Shuffles the characters and cuts the order in two: the first part becomes team 2, the rest team
// 1, each with roles counted from 0. With 5 characters and 2 opponents, q 0 and 1 get team 2 roles
// 0 and 1, and q 2 to 4 get team 1 roles 0 to 2.
void GameController::DivideTeams() {
  if (!IsMaster()) return;
  const GameSettings& settings = gameMode_->Settings();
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
    switch (settings.SpawnNumber()) {
      // Teams uses the shuffled position as the place; AllRandom looks that position up in a
      // second shuffle of ten, wrapping after ten. The remaining choices write no place here.
      case SpawnPointNumber::Teams: WritePlayer(*owner, Props::PLACE, q); break;
      case SpawnPointNumber::AllRandom:
        WritePlayer(*owner, Props::PLACE, randomSpawnPoints_[static_cast<std::size_t>(q) % 10]);
        break;
      case SpawnPointNumber::TeamsRandom:
      case SpawnPointNumber::All: break;
    }
    const int roles = settings.LastRoleIndex(team) + 1;
    // Players beyond the number of roles share the last one: with two roles, an index of 2 becomes
    // 1.
    if (role >= roles) role = roles - 1;
    spdlog::info("{}: division gives {} team {} role {}", device().name(), Props::ShownName(*owner), team, role);
    WritePlayer(*owner, Props::ROLE, role);
    WritePlayer(*owner, Props::TEAM_ID, team);
  }
  // Called once the basic division is written, so a mode that adjusts it has the last word.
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

// The master's judge of whether the round can go on. The order matters: waiting is handled first,
// then too few active players, then a finished round with no running timer, and only then the
// mode's own end rules, so no winner is declared for a round that is not being contested.
void GameController::CheckPlayers() {
  if (!IsMaster() || gameMode_ == nullptr || !gameMode_->PlaysRounds()) return;
  const GameSettings& settings = gameMode_->Settings();
  if (roundState_ == RoundState::WaitPlayer) {
    // Several checks may find enough players within the 4 s (one per
    // newcomer); the round state refuses every start after the first.
    if (RoomPlayerCount() >= settings.PlayersToStartRound()) Later(4.0f, &GameController::StartBeforeRound);
    return;
  }
  if (ActivePlayersCount() <= 1 && !settings.CanPlayAlone()) {
    ActivateWaitPlayers();
    return;
  }
  // The next round is normally started by OnTimerStopped. This covers an ended round whose timer
  // is absent or inactive here, such as after a change of master; a timer still running is left to
  // finish.
  if (roundState_ == RoundState::EndRound && (Timer() == nullptr || !Timer()->IsActive())) {
    StartBeforeRound();
    return;
  }
  if (settings.EndWhenOneTeamLeft()) {
    bool firstTeamAlive = false;
    bool secondTeamAlive = false;
    for (const auto* character : Players()) {
      if (character->Role() == nullptr || !IsAlive(*character)) continue;
      firstTeamAlive = firstTeamAlive || character->Role()->teamId == 1;
      secondTeamAlive = secondTeamAlive || character->Role()->teamId == 2;
    }
    // Expects three entries in the team list: entry 0 plus the two sides compared here as teams 1
    // and 2. When neither side has anyone alive, the first test decides and the second team wins.
    if (settings.Teams().size() == 3) {
      if (!firstTeamAlive) {
        SecondTeamWin();
      } else if (!secondTeamAlive) {
        FirstTeamWin();
      }
    }
    return;
  }
  if (settings.EndWhenOnePlayerLeft()) {
    std::vector<const PlayerNetworkController*> alive;
    // Only living characters of team 1 count as contenders. None left means going back to waiting,
    // one left wins, and two or more let the round continue.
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
  if (settings.EndStateFromMode()) gameMode_->CheckPlayers();
}

// ---------------------------------------------------------------- winning

void GameController::FirstTeamWin() { TeamWin(1); }

void GameController::SecondTeamWin() { TeamWin(2); }

void GameController::TeamWin(int teamId) {
  // Checked before the result is sent, so a late check or timer end cannot show a second winner
  // once the state no longer allows a move to EndRound.
  if (!IsMaster() || !AcceptRoundMove(RoundState::EndRound)) return;
  const Teams* team = gameMode_->Settings().TeamAt(teamId);
  if (team == nullptr) {
    spdlog::error("{}: team {} cannot win: the mode {} has {} teams", device().name(), teamId,
                  gameMode_->Settings().GameName(), gameMode_->Settings().Teams().size());
    return;
  }
  // The result goes out before FinishRound sends the state and the finish call, so the winner is
  // announced ahead of the end of the round. FinishRound repeats the transition check, which still
  // passes because this RPC does not touch the state.
  view_->Rpc("PhotonFinishRoundSettings", RpcTarget::All, {team->teamName});
  FinishRound();
}

void GameController::OnWinPerson(std::optional<int> winnerActor) {
  if (!IsMaster() || !AcceptRoundMove(RoundState::EndRound)) return;
  // No winner means no result RPC, so the round ends without this path opening the end panel.
  // FinishByTime uses that for a round that runs out with nobody winning.
  if (winnerActor) view_->Rpc("PhotonFinishRoundSettings", RpcTarget::All, {protocol::PlayerRef{*winnerActor}});
  FinishRound();
}

void GameController::FinishRound() {
  if (!IsMaster() || !AcceptRoundMove(RoundState::EndRound)) return;
  RoomPropertiesHandler::AddRound();
  UpdateRoundState(RoundState::EndRound);
  view_->Rpc("PhotonFinishRound", RpcTarget::All);
  // When this countdown runs out, OnTimerStopped finds EndRound and opens the next round.
  if (auto* timer = Timer()) timer->StartAfterRoundTimer();
}

void GameController::FinishByTime() {
  if (!IsMaster() || !gameMode_->Settings().EndWhenTimeEnded()) return;
  switch (gameMode_->Settings().TeamWinerIdWhenTimeEnded()) {
    case 0: OnWinPerson(std::nullopt); break;
    case 1: FirstTeamWin(); break;
    case 2: SecondTeamWin(); break;
    default: break;  // the round goes on until a check or the mode ends it
  }
}

void GameController::PhotonFinishRoundSettings(const std::string& team) {
  const int teamId = GetWinerTeamId(team);
  LogMatchEvent("round_result", {{"winner", team}, {"team", teamId}});
  if (auto* parts = SubControllers()) parts->OpenEndPanel(team, teamId);
}

void GameController::PhotonFinishRoundSettingsPlayer(int winnerActor) {
  const auto* client = RealtimeOf(device());
  const realtime::Player* winner = client != nullptr ? client->GetPlayer(winnerActor) : nullptr;
  // The winner may have left by the time the call arrives; the name is then empty, but the result
  // is still logged and the panel opened. Team 0 stands for a win that belongs to no team.
  const std::string name = winner != nullptr ? Props::DisplayName(*winner).value_or("") : "";
  LogMatchEvent("round_result", {{"winner", name}, {"team", 0}});
  if (auto* parts = SubControllers()) parts->OpenEndPanel(name, 0);
}

void GameController::PhotonFinishRound() {
  if (auto* parts = SubControllers()) parts->HideJoinTeam();
  if (auto* ui = SpectatorUI()) ui->Hide();
  if (player_) AllowControl(false);
  gameMode_->FinishRound();
}

// Turns the end of a countdown into the next step of the cycle, chosen by the current state:
// before-round leads to play, play to the time rule, and the end to a new round. Waiting has no
// case here, as CheckPlayers leaves it when enough players have come.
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
  // Adds the duration to the server time at which the call was sent, not received, so delay on the
  // way does not shift the end: 30 s sent at 100 ends at 130, even for a peer that gets it at 101.
  if (auto* timer = Timer()) timer->SyncTimer(static_cast<float>(sentServerTime) + seconds);
}

// ---------------------------------------------------------------- newcomers

void GameController::PhotonPlayerConnected(int newcomerActor) {
  const auto* client = RealtimeOf(device());
  const realtime::Player* newcomer = client != nullptr ? client->GetPlayer(newcomerActor) : nullptr;
  if (newcomer == nullptr) return;
  if (auto* parts = SubControllers()) parts->SendConnectionStatus(Props::ShownName(*newcomer), true);
  if (gameMode_->IsSocialRoom()) return;
  if (IsMaster()) {
    if (auto* timer = Timer(); timer != nullptr && timer->GetRoundTime() > 0.0f) {
      timer->StartTimer(timer->GetRoundTime(), newcomerActor);
    }
    UpdateRoundState(roundState_, newcomerActor);
    CheckPlayers();
  }
  // The player is looked up again instead of reusing the pointer from above, and the mode is not
  // told if the newcomer is gone by then.
  if (const realtime::Player* still = client->GetPlayer(newcomerActor)) gameMode_->PlayerConnected(*still);
}

void GameController::WhatToDoWhenConnected() {
  // The room property is applied first, so the switch below works on the state the room holds. If
  // it is absent, unreadable or refused as a move, roundState_ stays as it was.
  if (const auto name = RoomPropertiesHandler::RoundState()) {
    if (const auto state = ParseEnum<tavro::game::RoundState>(*name)) ApplyRoundState(*state);
  }
  switch (roundState_) {
    case RoundState::WaitPlayer:
    case RoundState::EndRound: SpectateRandomPlayer(); break;
    case RoundState::BeforeRound:
    case RoundState::StartRound:
      // During a running round a newcomer watches and is offered a team only if the mode allows
      // it; otherwise the mode's Connected hook alone decides what happens.
      if (gameMode_->OffersJoinTeamToLateJoiner()) {
        SpectateRandomPlayer();
        if (auto* parts = SubControllers()) parts->ShowJoinTeam();
      }
      break;
    case RoundState::None: break;
  }
  gameMode_->Connected();
}

// ---------------------------------------------------------------- the local player

void GameController::CreatePlayer(int team, bool needChangePose, int role) {
  // Creates the character if there is none yet. When that fails, player_ stays empty and the spawn
  // is skipped.
  InstantiateLocalCharacter();
  if (player_) spawning_->CreatePlayer(team, needChangePose, role);
}

// The forwards here and in the spectating group below need the helpers built in Awake, so they
// must not be called on a controller whose Awake returned early.
void GameController::SetPlayer(int team, int role) { spawning_->SetPlayer(team, role); }
void GameController::SetSpawnPlace() { spawning_->SetSpawnPlace(); }
void GameController::SetRoundRelatedSettings() { spawning_->SetRoundRelatedSettings(); }
void GameController::AllowControl(bool allow) { spawning_->AllowControl(allow); }
void GameController::WhatToDoAfterDeath() { spawning_->WhatToDoAfterDeath(); }
void GameController::ChangePlayerTeam() { spawning_->ChangePlayerTeam(); }
void GameController::RespawnPlayer() { spawning_->RespawnPlayer(); }

// ---------------------------------------------------------------- spectating, chat

void GameController::SetActiveSpectator(bool active) { spectating_->SetActiveSpectator(active); }
void GameController::SetSpectateCamera(engine::Transform& target) { spectating_->SetSpectateCamera(target); }
void GameController::SetSpectateCamera(int playerActor) { spectating_->SetSpectateCamera(playerActor); }
void GameController::SetupSpectator(engine::Transform& target) { spectating_->SetupSpectator(target); }
void GameController::SpectateRandomPlayer() { spectating_->SpectateRandomPlayer(); }
void GameController::SpectateButton() { spectating_->SpectateButton(); }
void GameController::SpectateNext() { spectating_->SpectateNext(); }
void GameController::SpectatePrevious() { spectating_->SpectatePrevious(); }
int GameController::GetNewTargetId(bool next) const { return spectating_->GetNewTargetId(next); }
void GameController::UpdatePlayersToSpectate() { spectating_->UpdatePlayersToSpectate(); }
void GameController::OnSpectatePlayer(engine::Transform& target) { spectating_->OnSpectatePlayer(target); }

void GameController::SendChat(const std::string& text) {
  // Chat input can arrive before Awake has built the helper or after it gave up, so the text is
  // dropped in that case.
  if (chat_ != nullptr) chat_->SendChat(text);
}

void GameController::PhotonOnSendChat(const std::string& senderName, const std::string& text, const std::string& colour,
                                      int senderActor) {
  chat_->Receive(senderName, text, colour, senderActor);
}

void GameController::PhotonOnSendUIStatus(const std::string& text) {
  if (auto* parts = SubControllers()) parts->OnNewStatusLine(text);
}

void GameController::PhotonOnSendUIMainStatus(const std::string& text) {
  if (auto* parts = SubControllers()) parts->ShowMainStatus(text, 5.0f);
}

void GameController::PhotonSendFriendshipRequest(const std::string& senderName, const std::string& senderId,
                                                 const std::string& receiverName, int senderActor) {
  // Sender name and id are plain arguments that any peer could fill in, so they are compared with
  // the actor the RPC came from before anyone is told of the request.
  if (!IsActorNamed(senderActor, senderId, senderName)) {
    spdlog::warn("{}: actor {} sent a friendship request in another player's name", device().name(), senderActor);
    return;
  }
  OnFriendshipRequest.Raise(senderName, senderId, receiverName);
}

void GameController::PhotonFriendshipRequestAnswer(const std::string& senderName, const std::string& senderId,
                                                   const std::string& receiverId, const std::string& receiverName,
                                                   bool answer, int senderActor) {
  // Here the one who answers is the receiver of the request, so the receiver's id and name are
  // checked against the calling actor, not the sender's.
  if (!IsActorNamed(senderActor, receiverId, receiverName)) {
    spdlog::warn("{}: actor {} answered a friendship request in another player's name", device().name(), senderActor);
    return;
  }
  OnFriendshipRequestAnswer.Raise(senderName, senderId, receiverId, receiverName, answer);
}

// ---------------------------------------------------------------- leaving, pause, others

void GameController::LeaveServer() {
  auto* client = RealtimeOf(device());
  if (client == nullptr || !client->InRoom()) return;
  // Own objects are destroyed while still in the room, since afterwards there is no one to tell.
  // The flush pushes both requests out now, which matters when the application is about to be
  // paused.
  client->DestroyOwnObjects();
  client->LeaveRoom();
  client->Flush();
}

void GameController::OnLeftRoom() {
  auto* client = RealtimeOf(device());
  // The callbacks are registered in Awake before ownProperties_ is created, hence the null test.
  // Clearing these and the local player's properties keeps team, role and score from being carried
  // into the next room.
  if (ownProperties_ != nullptr) ownProperties_->Clear();
  if (client != nullptr) Props::Reset(client->LocalPlayer());
  if (gameMode_ == nullptr) return;
  if (auto* parts = SubControllers()) parts->OpenQuitFader();
  SoundTable::Of(device()).PlayMusic("Main Menu");
  gameMode_->Disconnected();
  // The launcher loads 0.15 s after the quit fader is opened, and only if the controller still
  // resolves by then.
  device().Delay(0.15f, [self = engine::Handle<GameController>(this)] {
    if (auto* controller = self.Get()) LoadLauncher(controller->device());
  });
}

// A lost link drops the room with it: the match ends as on leaving, and the
// launcher shows the connection panel and reconnects.
void GameController::OnDisconnected(realtime::DisconnectCause cause) {
  // A disconnect requested by this client is no lost link, so the leaving steps are not run for
  // it.
  if (cause == realtime::DisconnectCause::DisconnectByClientLogic) return;
  OnLeftRoom();
}

void GameController::OnApplicationPause(bool paused) {
  if (gameMode_ == nullptr || gameMode_->IsSocialRoom()) return;
  auto* client = RealtimeOf(device());
  if (client == nullptr) return;
  // A paused application may stop answering, so the master role is handed on before leaving; with
  // fewer than two players there is nobody to take it.
  if (paused && IsMaster() && RoomPlayerCount() >= 2) {
    const auto roomPlayers = client->PlayerList();
    const auto self =
        std::find_if(roomPlayers.begin(), roomPlayers.end(), [](const realtime::Player* p) { return p->isLocal; });
    if (self != roomPlayers.end()) {
      // Picks the next player in list order and wraps at the end: among actors 3, 5 and 7, actor 5
      // hands over to 7, and 7 to 3. With at least two players this is someone else.
      const auto next = std::next(self) != roomPlayers.end() ? std::next(self) : roomPlayers.begin();
      client->SetMasterClient((*next)->actorNumber);
      client->Flush();
    }
  }
  // Showing an advert can pause the application too, so the player stays in the room while one is
  // being watched. The master role has been handed over by then in either case.
  const auto* watching = device().Find<AdvertWatching>();
  if (watching == nullptr || !watching->isWatchingAdd) LeaveServer();
}

void GameController::OnPlayerLeftRoom(const realtime::Player& player) {
  if (gameMode_ == nullptr) return;
  if (auto* parts = SubControllers()) parts->SendConnectionStatus(Props::ShownName(player), false);
  if (auto* voting = Voting()) voting->RemoveVoter(player.actorNumber);
  // The check waits 4 s, so the departed player's character has time to go and is not counted as
  // active. Each remaining peer asks, and the master does the work.
  Later(4.0f, &GameController::SendCheckPlayers);
}

void GameController::OnMasterClientSwitched(const realtime::Player& /*newMaster*/) {
  if (gameMode_ == nullptr) return;
  // Countdowns and checks act on the master alone, so the new one must look at the round afresh in
  // case the old one left between two steps.
  Later(4.0f, &GameController::SendCheckPlayers);
}

void GameController::AddPlayer(PlayerNetworkController& character) {
  for (const auto& handle : players_) {
    // Registering the same character twice changes nothing; otherwise it would be counted twice in
    // the checks and the count event would be raised for no change.
    if (handle.Get() == &character) return;
  }
  players_.emplace_back(&character);
  OnPlayersCountChanged.Raise();
  if (gameMode_ != nullptr) gameMode_->PlayersCountChanged();
}

void GameController::RemovePlayer(PlayerNetworkController& character) {
  const auto before = players_.size();
  // Empty handles are swept out along with the character. The event is raised when anything was
  // removed, so it can also fire for such leftovers, and a character that was not listed causes
  // none by itself.
  std::erase_if(players_, [&character](const auto& handle) { return !handle || handle.Get() == &character; });
  if (players_.size() == before) return;
  OnPlayersCountChanged.Raise();
  if (gameMode_ != nullptr) gameMode_->PlayersCountChanged();
}

}  // namespace tavro::game
