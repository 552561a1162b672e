#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/match/match_enums.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/realtime/realtime_callbacks.h"
#include "protocol/property_value.h"

namespace tavro::engine {
class Transform;
}

namespace tavro::game {

class CameraController;
class GameMode;
class MainSettings;
class MatchChat;
class MatchSpectating;
class MatchSubControllers;
class NetworkView;
class OwnPlayerProperties;
class PlayerNetworkController;
class PlayerSpawning;
class Spectator;
class SpectatorUI;
class TimerController;
class VotingController;
class VoiceManager;
struct Role;

// The controller of a match scene, one per scene and device. It binds the
// rule object of the room's mode, creates the local character, runs the round
// state machine on the master and mirrors it everywhere, divides teams,
// decides the end of a round, brings late joiners up to date, survives a
// change of master, reports played time and carries most of the game's
// remote procedure calls.
class GameController : public engine::Component, private realtime::RealtimeCallbacks {
 public:
  static constexpr std::string_view PLAYER_TAG = "Blood";
  // How long the room connection outlives the application in the background
  // (a player watching a rewarded advert comes back to the same room).
  static constexpr double kKeepAliveInBackgroundSeconds = 80.0;

  // The controller of the current device's match scene, or null.
  static GameController* Instance();

  GameController();
  ~GameController() override;

  // Sub-controllers of the scene, wired by the scene before the controller wakes.
  void SetSceneParts(engine::Handle<TimerController> timer, engine::Handle<Spectator> spectator,
                     engine::Handle<SpectatorUI> spectatorUI, engine::Handle<engine::Transform> hudParent);

  engine::Event<> OnSpawnPlayer;
  engine::Event<> OnUpdate;
  engine::Event<> OnDelayedUpdate;
  engine::Event<> OnPlayersCountChanged;
  engine::Event<tavro::game::RoundState> OnChangeUpdateState;
  // Friendship calls whose sender is the player they name (see the handlers).
  engine::Event<const std::string&, const std::string&, const std::string&> OnFriendshipRequest;
  engine::Event<const std::string&, const std::string&, const std::string&, const std::string&, bool>
      OnFriendshipRequestAnswer;

  // The scene's camera rig; its main camera is MainCamera().
  void SetCameraController(engine::Handle<tavro::game::CameraController> rig);

  // ---- read-only state ----
  [[nodiscard]] tavro::game::RoundState RoundState() const { return roundState_; }
  // The rule object of this match; null when the room names no playable mode.
  [[nodiscard]] tavro::game::GameMode* GameMode() const { return gameMode_.get(); }
  [[nodiscard]] PlayerNetworkController* Player() const;
  [[nodiscard]] std::vector<PlayerNetworkController*> Players() const;
  [[nodiscard]] std::vector<PlayerNetworkController*> PlayersToSpectate() const;
  [[nodiscard]] tavro::game::MainSettings* MainSettings() const;
  [[nodiscard]] TimerController* Timer() const { return timer_.Get(); }
  // The vote to remove a player; null when the scene was built without one.
  [[nodiscard]] VotingController* Voting() const;
  [[nodiscard]] VoiceManager* VoiceChat() const { return voiceManager_.Get(); }
  [[nodiscard]] tavro::game::Spectator* Spectator() const { return spectator_.Get(); }
  [[nodiscard]] tavro::game::SpectatorUI* SpectatorUI() const { return spectatorUI_.Get(); }
  [[nodiscard]] engine::Transform* HUDParent() const { return hudParent_.Get(); }
  // The camera rig's main camera, which trails the view and bobs with it.
  [[nodiscard]] engine::Transform* MainCamera() const { return mainCamera_.Get(); }
  // Where shots and look rays start from: the local character's view target,
  // exactly where its movement points it (null before the character exists).
  [[nodiscard]] engine::Transform* LookOrigin() const;
  [[nodiscard]] tavro::game::CameraController* CameraController() const { return cameraController_.Get(); }
  [[nodiscard]] NetworkView& View() const { return *view_; }
  [[nodiscard]] const std::vector<int>& RandomSpawnPoints() const { return randomSpawnPoints_; }
  // The scene's status feed, panels and controls; null when the device has none.
  [[nodiscard]] MatchSubControllers* SubControllers() const;
  // The local player's table with this client's pending writes.
  [[nodiscard]] OwnPlayerProperties& OwnProperties() const { return *ownProperties_; }

  // ---- queries ----
  [[nodiscard]] bool IsAlone() const;
  [[nodiscard]] int PlayersToStart() const;
  [[nodiscard]] int CurrentRound() const;
  [[nodiscard]] bool IsLastRound() const;
  [[nodiscard]] bool IsMultipleRounds() const;
  [[nodiscard]] int GetWinerTeamId(std::string_view teamName) const;
  [[nodiscard]] int GetPlayersInTeam(int id) const;
  [[nodiscard]] int ActivePlayersCount() const;
  [[nodiscard]] const Role& GetRoleByName(std::string_view name) const;
  [[nodiscard]] std::string GetTranslate(std::string_view key) const;
  [[nodiscard]] std::string TryTranslateName(std::string_view name) const;
  [[nodiscard]] std::vector<int> GetRandomList(int max);

  // ---- round flow (master decisions; harmless elsewhere) ----
  // Publishes a new round state (master only): to everyone when the move is
  // allowed from the current state, or the current state to one newcomer.
  void UpdateRoundState(tavro::game::RoundState status, std::optional<int> targetActor = std::nullopt);
  void ActivateWaitPlayers();
  void StartBeforeRound();
  void StartRound();
  void DivideTeams();
  void CheckPlayers();
  void SendCheckPlayers();
  void FirstTeamWin();
  void SecondTeamWin();
  // A person wins; none finishes the round without a winner message.
  void OnWinPerson(std::optional<int> winnerActor);
  void FinishRound();
  void FinishByTime();

  // ---- the local player ----
  void CreatePlayer(int team, bool needChangePose, int role);
  void SetPlayer(int team, int role);
  void SetSpawnPlace();
  void SetRoundRelatedSettings();
  void AllowControl(bool allow);
  void WhatToDoAfterDeath();
  void ChangePlayerTeam();
  void RespawnPlayer();

  // ---- spectating ----
  void SetActiveSpectator(bool active);
  void SetSpectateCamera(engine::Transform& target);
  void SetSpectateCamera(int playerActor);
  void SetupSpectator(engine::Transform& target);
  void SpectateRandomPlayer();
  void SpectateButton();
  void SpectateNext();
  void SpectatePrevious();
  [[nodiscard]] int GetNewTargetId(bool next) const;
  void UpdatePlayersToSpectate();
  void OnSpectatePlayer(engine::Transform& target);

  // ---- chat, leaving ----
  // The local player sends a chat line (the chat window's send notification).
  void SendChat(const std::string& text);
  void LeaveServer();

  // ---- the player registry (characters register themselves) ----
  void AddPlayer(PlayerNetworkController& character);
  void RemovePlayer(PlayerNetworkController& character);

  // ---- remote procedure calls received ----
  void PhotonUpdateRoundStatus(int status);
  void WhatToDoWhenConnected();
  void PhotonPlayerConnected(int newcomerActor);
  void PhotonStartBeforeRound();
  void PhotonStartRound();
  void PhotonFinishRound();
  void PhotonCheckPlayers();
  void PhotonFinishRoundSettings(const std::string& team);
  void PhotonFinishRoundSettingsPlayer(int winnerActor);
  void PhotonStartTimer(float seconds, double sentServerTime);
  void PhotonOnSendChat(const std::string& senderName, const std::string& text, const std::string& colour,
                        int senderActor);
  void PhotonOnSendUIStatus(const std::string& text);
  void PhotonOnSendUIMainStatus(const std::string& text);
  // A request (to the others) and its answer (to all). Each is passed on only
  // when the calling actor's "PlayFabId" and "DisplayName" are the requester's
  // (respectively the answerer's) that the call names: nobody asks or answers
  // in another player's name.
  void PhotonSendFriendshipRequest(const std::string& senderName, const std::string& senderId,
                                   const std::string& receiverName, int senderActor);
  void PhotonFriendshipRequestAnswer(const std::string& senderName, const std::string& senderId,
                                     const std::string& receiverId, const std::string& receiverName, bool answer,
                                     int senderActor);

 private:
  // The team with this id wins the round (master only, once per round).
  void TeamWin(int teamId);
  // The local round state becomes `state`: the one place it changes, for the
  // master's own decisions and for every client mirroring them.
  void ApplyRoundState(tavro::game::RoundState state);
  // Whether the round may move to `to` now; a refused move is logged.
  bool AcceptRoundMove(tavro::game::RoundState to) const;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Realtime notices.
  void OnLeftRoom() override;
  void OnDisconnected(realtime::DisconnectCause cause) override;
  void OnPlayerLeftRoom(const realtime::Player& player) override;
  void OnMasterClientSwitched(const realtime::Player& newMaster) override;
  void OnPlayerPropertiesUpdate(const realtime::Player& target, const protocol::PropertyTable& changed) override;

  void RegisterRpcs();
  void InstantiateLocalCharacter();
  void OnApplicationPause(bool paused);
  void OnTimerStopped();
  void PlayMusicFor(tavro::game::RoundState state);
  void ReportPlayedTime();
  void UpdatePing();
  void FrequentUpdate();
  // Runs fn after seconds of game time unless this controller is gone by then.
  void Later(float seconds, void (GameController::*fn)());
  bool IsAlive(const PlayerNetworkController& character) const;
  bool IsMaster() const;
  // Whether the actor in the room carries that backend id and display name.
  bool IsActorNamed(int actor, const std::string& id, const std::string& name) const;
  int RoomPlayerCount() const;
  // Writes a player's property: through the pending-write table for the local player.
  void WritePlayer(const realtime::Player& player, std::string_view key, std::int32_t value);

  tavro::game::RoundState roundState_ = tavro::game::RoundState::None;
  std::unique_ptr<tavro::game::GameMode> gameMode_;
  std::unique_ptr<OwnPlayerProperties> ownProperties_;
  std::unique_ptr<MatchSpectating> spectating_;
  std::unique_ptr<MatchChat> chat_;
  std::unique_ptr<PlayerSpawning> spawning_;
  engine::Handle<PlayerNetworkController> player_;
  std::vector<engine::Handle<PlayerNetworkController>> players_;
  engine::Handle<TimerController> timer_;
  engine::Handle<VoiceManager> voiceManager_;
  engine::Handle<tavro::game::Spectator> spectator_;
  engine::Handle<tavro::game::SpectatorUI> spectatorUI_;
  engine::Handle<engine::Transform> hudParent_;
  engine::Handle<engine::Transform> mainCamera_;
  engine::Handle<tavro::game::CameraController> cameraController_;
  engine::Handle<NetworkView> view_;
  std::vector<int> randomSpawnPoints_;
  engine::Subscription timerStopped_;
  engine::Subscription pauseNotice_;
  engine::Subscription realtimeNotices_;
};

}  // namespace tavro::game
