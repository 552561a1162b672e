#pragma once

#include <memory>
#include <string>

#include "game/match/game_mode.h"
#include "platform/engine/handle.h"
#include "platform/engine/routine.h"

namespace tavro::realtime {
struct Player;
}

namespace tavro::game {

class ArmsRaceHUD;
struct ArmsRaceAssets;
struct ModeAssets;
struct WeaponData;

// Arms race: everyone against everyone up a ladder of weapons. Every player
// starts the round with the first weapon; each kill, counted by the killer's
// own client, hands the killer the next one, and a death never takes a step
// back. The first player with a kill for every step of the ladder wins, which
// the master decides when the finishing kill asks it to check. Players wear
// a palette colour that also marks their row in the leading players list.
class ArmsRaceMode : public GameMode {
 public:
  ArmsRaceMode(std::shared_ptr<const GameSettings> settings, std::shared_ptr<const ModeAssets> assets);
  ~ArmsRaceMode() override;

  void Init() override;
  void PlayerConnected(const realtime::Player& player) override;
  void SetupPlayer(PlayerNetworkController& player) override;
  void StartBeforeRound() override;
  void StartRound() override;
  void PlayerCreated() override;
  void PlayerDead() override;
  void Spectate() override;
  void KillPlayer(PlayerNetworkController& player) override;
  void Update() override;
  void FinishRound() override;
  void RoundStateChanged(RoundState newState) override;
  void CheckPlayers() override;
  std::string GetCustomPlayerInfo(PlayerNetworkController& playerInfo) override;

  // Gives the local player the weapon of its ladder step, and only that one.
  void GiveWeapon();
  // One kill by the local player: the next step, or the master's win check
  // once the last step is done.
  void AddKill();
  void UpdateWeaponsUI();
  // Shows the leading players list while a round is on, hides it otherwise.
  void UpdatePointsUI();

  [[nodiscard]] const ArmsRaceAssets& Assets() const { return *tunables_; }
  [[nodiscard]] ArmsRaceHUD* HUD() const { return hud_.Get(); }
  // The local player's ladder step: the number of its kills this round.
  [[nodiscard]] int CurrentWeaponNumber() const { return currentWeaponNumber_; }
  // The weapon given for that step; none before the first.
  [[nodiscard]] const WeaponData* CurrentWeapon() const { return currentWeapon_; }
  [[nodiscard]] int LadderSize() const;

 private:
  [[nodiscard]] const WeaponData* LadderWeapon(int index) const;
  engine::Routine ShowKillMarker();

  std::shared_ptr<const ModeAssets> assets_;
  const ArmsRaceAssets* tunables_;
  engine::Handle<ArmsRaceHUD> hud_;
  int currentWeaponNumber_ = 0;
  const WeaponData* currentWeapon_ = nullptr;
};

}  // namespace tavro::game
