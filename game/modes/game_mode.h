#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/match/game_settings.h"

namespace tavro::engine {
class GameObject;
}
namespace tavro::realtime {
struct Player;
}

namespace tavro::game {

class PlayerNetworkController;

// The rule object of a mode: its configuration record plus the hooks the
// match controller calls at fixed points. Every hook does nothing by default,
// so a mode overrides only its own rules. One instance per device and mode;
// a mode that keeps per-match state resets it in Init.
class GameMode : public GameSettings {
 public:
  using GameSettings::GameSettings;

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
  virtual void RoundStateChanged(RoundState newState) { (void)newState; }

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
};

// Builds the rule object of one mode from its record.
using GameModeFactory = std::function<std::unique_ptr<GameMode>(GameSettingsData, MapsDatabase)>;

// Rule objects by mode, registered by the mode implementations at program
// start. A mode without a registered factory runs with the base GameMode.
void RegisterGameMode(GameType type, GameModeFactory factory);
std::unique_ptr<GameMode> MakeGameMode(GameSettingsData data, MapsDatabase maps);

}  // namespace tavro::game

#include "platform/engine/game_object.h"

template <class T>
T* tavro::game::GameMode::FindViewIn(engine::GameObject& hud) {
  return hud.GetComponentInChildren<T>(true);
}
