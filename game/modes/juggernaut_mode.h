#pragma once

#include <memory>

#include "game/match/game_mode.h"
#include "platform/engine/handle.h"

namespace tavro::game {

class JuggernautHUD;
struct JuggernautAssets;
struct ModeAssets;

// Juggernaut: one heavily armoured player of team 2 with a machine gun
// against everybody else in team 1 with rifles. The generic division puts a
// single player into team 2; the generic rules end the round when one team
// is left. The juggernaut's hit points grow with the number of opponents.
class JuggernautMode : public GameMode {
 public:
  JuggernautMode(std::shared_ptr<const GameSettings> settings, std::shared_ptr<const ModeAssets> assets);

  void Init() override;
  void PlayerCreated() override;
  void SetupPlayer(PlayerNetworkController& player) override;
  void StartRound() override;
  void Update() override;

  // The own knife and the team's gun: AK47 for team 1, M60 for team 2.
  void GiveWeapon();
  // Shows the role panel of the local player's team only.
  void ShowRolePanel();
  // On the juggernaut's own client: 2 x health x opponents (at least one).
  void SetJuggernautHealth();
  [[nodiscard]] int JuggernautHealth(int playerObjects) const;

  [[nodiscard]] JuggernautHUD* HUD() const { return hud_.Get(); }

 private:
  std::shared_ptr<const ModeAssets> assets_;
  const JuggernautAssets* tunables_;
  engine::Handle<JuggernautHUD> hud_;
};

}  // namespace tavro::game
