#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/match/game_mode.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/engine/physics/physics.h"

namespace tavro::engine {
class AudioSource;
}

namespace tavro::game {

class HideAndSeekHUD;
struct HideAndSeekAssets;
struct ModeAssets;

// Hide and seek: team 1 hides, team 2 seeks. A seeker catches a hider by
// looking at it from close range; a hider sprints on a stamina bar. The HUD
// counts both teams and names the player in sight. Team division, what a
// caught hider becomes and the end of the round are the match controller's,
// by the mode's record.
class HideAndSeekMode : public GameMode {
 public:
  static constexpr int kHiderTeam = 1;
  static constexpr int kSeekerTeam = 2;
  // A catch deals far more than any hider's hit points.
  static constexpr int kCatchDamage = 1000;
  static constexpr float kInfoRaycastLength = 30.0f;
  // Stamina per second of sprint, and per second of rest.
  static constexpr float kRunDrain = 0.3f;
  static constexpr float kRunRefill = 0.1f;
  // At or below this the sprint stops; above kRunAllowed it is allowed again.
  static constexpr float kRunEmpty = 0.002f;
  static constexpr float kRunAllowed = 0.45f;
  static constexpr float kMainStatusSeconds = 5.0f;

  HideAndSeekMode(std::shared_ptr<const GameSettings> settings, std::shared_ptr<const ModeAssets> assets);

  // Registers the HUD template under the record's "hud" name.
  static void RegisterTemplates(engine::Device& device, const std::string& hudName);

  int GetMaxOponentsCount(int playersCount) override;
  void Init() override;
  void PlayerCreated() override;
  void Spectate() override;
  void WaitForPlayers() override;
  void Update() override;
  void UpdateEverySecond() override;
  void SetupPlayer(PlayerNetworkController& player) override;
  void PlayersCountChanged() override;
  void Disconnected() override;
  void StartBeforeRound() override;
  std::string GetCustomPlayerInfo(PlayerNetworkController& playerInfo) override;
  void DecorateChatSender(ChatSender& sender, int localTeamId) const override;
  // A seeker's only damage is a catch, and a catch lands only on a hider.
  [[nodiscard]] std::optional<std::string> RefusalOfHit(const PlayerNetworkController& victim,
                                                        const PlayerNetworkController& sender) const override;

  // The player-name look ray is active.
  bool canGetInfo = true;

  [[nodiscard]] HideAndSeekHUD* Hud() const { return hideAndSeekHUD_.Get(); }
  [[nodiscard]] engine::AudioSource* RunSoundSource() const { return runSoundSource_.Get(); }

 private:
  void CheckRun(float dt);
  void GetInfoRay();
  void UpdateDamageRay();
  void UpdatePlayersCount();
  void SetRunBarVisible(bool visible);
  void PaintRunBar(bool allowed);
  void ListenForCatch(PlayerNetworkController& player);

  std::shared_ptr<const ModeAssets> assets_;
  const HideAndSeekAssets& tunables_;
  engine::Handle<HideAndSeekHUD> hideAndSeekHUD_;
  engine::Handle<engine::AudioSource> runSoundSource_;
  engine::Subscription catchCeiling_;
  // Every character's death plays the catch sound on it; one subscription each.
  struct CatchListener {
    engine::Handle<PlayerNetworkController> player;
    engine::Subscription onDie;
  };
  std::vector<CatchListener> catchListeners_;
};

}  // namespace tavro::game
