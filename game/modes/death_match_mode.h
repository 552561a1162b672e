#pragma once

#include <memory>
#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "game/match/game_mode.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/engine/routine.h"

namespace tavro::realtime {
struct Player;
}

namespace tavro::game {

class DeathMatchHUD;
class WeaponsCategoryElement;
struct DeathMatchAssets;
struct ModeAssets;
struct WeaponData;

// Deathmatch: everyone against everyone. A kill earns the killer the points
// of the weapon in hand, counted by the killer's own client; the player with
// the most points is announced at the end of the round. After every spawn a
// short weapon-selection window is open, during which the player cannot be
// damaged; moving or firing closes it at once. Every now and then the master
// names a bonus weapon whose kills are worth twice its points for a while.
// Every frame automatic shooting names the player in the sights and, in the
// "Easy" sub-mode, fires at them. Team deathmatch builds on it.
class DeathMatchMode : public GameMode {
 public:
  DeathMatchMode(std::shared_ptr<const GameSettings> settings, std::shared_ptr<const ModeAssets> assets);
  ~DeathMatchMode() override;

  void Init() override;
  void PlayersCountChanged() override;
  void PlayerConnected(const realtime::Player& player) override;
  void PlayerCreated() override;
  void PlayerDead() override;
  void KillPlayer(PlayerNetworkController& player) override;
  void WaitForPlayers() override;
  void Spectate() override;
  void Update() override;
  void StartRound() override;
  void StartBeforeRound() override;
  void FinishRound() override;
  void SetupPlayer(PlayerNetworkController& player) override;
  std::string GetCustomPlayerInfo(PlayerNetworkController& playerInfo) override;

  // ---- the selection window ----
  void ActiveWeaponSelect();
  void DeActiveWeaponSelect();
  void ShowSelectWeaponPanel();
  void HideSelectWeaponPanel();
  void SelectWeaponCategory(int id);
  void SetCategoryWeaponsList(int id);
  void SetNewWeapon(WeaponsCategoryElement& entry);
  void ApplyNewWeapon();
  void UpdateRememberWeapons(bool value) { rememberWeapons_ = value; }

  // ---- the bonus weapon ----
  void ResetBonus();
  // The master's call: a bonus period starts for dmWeapons[weaponToBonus].
  void PhotonSetupBonusWeapon(int weaponToBonus);
  // Index 0 unless the last bonus was 0; then any other index.
  int GetRandomBonusWeapon();
  void UpdateBonusWeaponButton();
  void RespawnWithNewWeapon();

  // Shows or hides the points list and moves the round timer to suit.
  void UpdatePointsUI();
  // Master only: the joining player's "ColorId", the first palette colour
  // no other player holds, in a random order.
  void SetPlayerColor(const realtime::Player& player);

  // ---- read-only state ----
  [[nodiscard]] const DeathMatchAssets& Assets() const { return *tunables_; }
  [[nodiscard]] DeathMatchHUD* HUD() const;
  [[nodiscard]] bool NowBonus() const { return nowBonus_; }
  [[nodiscard]] bool CanShop() const { return canShop_; }
  [[nodiscard]] bool IsBonusRespawn() const { return isBonusRespawn_; }
  [[nodiscard]] bool SpawnProtected() const { return spawnProtected_; }
  [[nodiscard]] int LastBonusWeapon() const { return lastBonusWeapon_; }
  [[nodiscard]] int PointsToGive() const { return pointsToGive_; }
  [[nodiscard]] int KillsCount() const { return killsCount_; }
  [[nodiscard]] const WeaponData* NewPistol() const { return newPistol_; }
  [[nodiscard]] const WeaponData* NewRifle() const { return newRifle_; }
  [[nodiscard]] const WeaponData* NewKnife() const { return newKnife_; }

 protected:
  // A subclass reads its own tunables from the mode assets.
  DeathMatchMode(std::shared_ptr<const GameSettings> settings, std::shared_ptr<const ModeAssets> assets,
                 const DeathMatchAssets* tunables);

  // Opens the end-of-round panel for the best player of the round.
  virtual void AnnounceWinner(const realtime::Player& best);
  // The owner's copy becomes unkillable until its selection window closes.
  void ProtectOwnSpawn(PlayerNetworkController& player);

 private:
  [[nodiscard]] const WeaponData* BonusWeapon() const;
  [[nodiscard]] const WeaponData* BonusWeapon(int index) const;
  void ShowWeaponAndControlPanels() const;
  void HideWeaponAndControlPanels() const;
  void ShowCurrentChoice() const;
  void RegisterRpcs();
  engine::Routine KillStatus();
  engine::Routine StartTimerBeforeBonusWeapon();

  std::shared_ptr<const ModeAssets> assets_;
  const DeathMatchAssets* tunables_;
  engine::Handle<DeathMatchHUD> hud_;
  float currentBonusTime_ = 0.0f;
  float shopTime_ = 0.0f;
  bool nowBonus_ = false;
  bool canShop_ = false;
  bool isBonusRespawn_ = false;
  bool rememberWeapons_ = false;
  // The local player is unkillable because it has just spawned.
  bool spawnProtected_ = false;
  int lastBonusWeapon_ = 0;
  int howManyAddForBonus_ = 0;
  int pointsToGive_ = 0;
  int killsCount_ = 0;
  const WeaponData* newPistol_ = nullptr;
  const WeaponData* newRifle_ = nullptr;
  const WeaponData* newKnife_ = nullptr;
  glm::vec3 startTimerPosition_{0.0f};
  glm::vec3 underPointsTimerPosition_{0.0f};
  std::vector<engine::Subscription> subscriptions_;
};

}  // namespace tavro::game
