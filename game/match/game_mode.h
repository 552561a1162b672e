#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "game/match/game_settings.h"

namespace tavro::engine {
class GameObject;
}
namespace tavro::realtime {
struct Player;
}

namespace tavro::game {

class MapSettings;
class PlayerNetworkController;
struct SpawnPoint;

// How a chat line of the local player is signed.
struct ChatSender {
  std::string name;
  glm::vec4 colour{1.0f, 1.0f, 1.0f, 1.0f};
};

// The rules of one mode for one match: the hooks the match controller calls
// at fixed points, over the mode's read-only record. The controller makes a
// fresh rule object for every match and owns it, so no state survives from
// one match to the next. Every hook does nothing by default, so a mode
// overrides only its own rules.
class GameMode {
 public:
  explicit GameMode(std::shared_ptr<const GameSettings> settings);
  GameMode(const GameMode&) = delete;
  GameMode& operator=(const GameMode&) = delete;
  virtual ~GameMode() = default;

  // The mode's authored record.
  [[nodiscard]] const GameSettings& Settings() const { return *settings_; }

  // How many players go to team 2 at team division (master only).
  virtual int GetMaxOponentsCount(int playersCount);
  // Extra text of a player's row on the end-of-round panel.
  virtual std::string GetCustomPlayerInfo(PlayerNetworkController& playerInfo);
  virtual void Init() {}
  virtual void Update() {}
  // Every 0.1 s (despite the name), from 1 s after the match scene starts.
  virtual void UpdateEverySecond() {}
  virtual void WaitForPlayers() {}
  virtual void SetupPlayer(PlayerNetworkController& player) { (void)player; }
  // On the killer's client; the argument is the victim.
  virtual void KillPlayer(PlayerNetworkController& player) { (void)player; }
  virtual void DivideTeams() {}
  virtual void PlayerCreated() {}
  virtual void PlayerDead() {}
  virtual void Spectate() {}
  virtual void StartBeforeRound() {}
  virtual void StartRound() {}
  virtual void FinishRound() {}
  virtual void Connected() {}
  virtual void Disconnected() {}
  virtual void CheckPlayers() {}
  virtual void PlayerConnected(const realtime::Player& player) { (void)player; }
  virtual void PlayersCountChanged() {}
  // After every change of the local round state, on every client.
  virtual void RoundStateChanged(RoundState newState) { (void)newState; }

  // Rooms people drop into rather than rounds they play (gifts farming, just
  // chatting): a joining player is created at once in TeamToJoinId instead of
  // announcing itself, newcomers are only greeted, and pausing the
  // application keeps the player in the room.
  [[nodiscard]] virtual bool IsSocialRoom() const { return false; }
  // Whether the room plays rounds at all. A room without them (just
  // chatting) creates every player, the master too, at once in
  // TeamToJoinId, free to move, and never runs the round cycle or its checks.
  [[nodiscard]] virtual bool PlaysRounds() const { return true; }
  // Whether a player who joins during the before-round or playing phase is
  // offered the join-team panel; a mode that places late joiners itself in
  // Connected (team deathmatch) says no.
  [[nodiscard]] virtual bool OffersJoinTeamToLateJoiner() const { return true; }
  // The list a role with the Custom spawn type is placed from (hunger games
  // has its own; everyone else uses the shared random list).
  [[nodiscard]] virtual const std::vector<SpawnPoint>& CustomSpawnPoints(const MapSettings& map) const;
  // Why every peer refuses a received hit of `sender` on `victim` that the
  // mode's rules never allow; none when the mode has no objection. Judge only
  // by state that changes on every peer at the same point of the call stream
  // (the copies' roles), so that all peers reach the same verdict.
  [[nodiscard]] virtual std::optional<std::string> RefusalOfHit(const PlayerNetworkController& victim,
                                                                const PlayerNetworkController& sender) const {
    (void)victim;
    (void)sender;
    return std::nullopt;
  }
  // Signs the local player's chat line outside the waiting phase; the line
  // arrives with the display name in white. localTeamId is the local "TeamId".
  virtual void DecorateChatSender(ChatSender& sender, int localTeamId) const {
    (void)sender;
    (void)localTeamId;
  }

  // Instantiates the mode's HUD template under the match controller's HUD
  // parent and returns its view of kind T; none when the mode has no HUD.
  template <class T>
  T* CreateHUD() {
    engine::GameObject* hud = InstantiateHud();
    return hud != nullptr ? FindViewIn<T>(*hud) : nullptr;
  }

 private:
  engine::GameObject* InstantiateHud();
  template <class T>
  static T* FindViewIn(engine::GameObject& hud);

  std::shared_ptr<const GameSettings> settings_;
};

}  // namespace tavro::game

#include "platform/engine/game_object.h"

template <class T>
T* tavro::game::GameMode::FindViewIn(engine::GameObject& hud) {
  return hud.GetComponentInChildren<T>(true);
}
