#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Animation;
}  // namespace tavro::engine

namespace tavro::game {

// Plays the first-person model's named clips: fire, reload, inspect, take-in
// and the three steps of a shell-by-shell reload. Every clip plays once;
// the weapon's sounds belong to the character's audio.
class WeaponAnimation : public engine::Component {
 public:
  std::string Idle = "Idle";
  std::string Reload = "Reload";
  std::string Shoot = "Fire";
  std::string TakeIn = "TakeIn";
  std::string View = "View";
  float FireAnimationSpeed = 1.0f;
  float TakeInOutSpeed = 1.0f;

  std::string beforeReload = "BeforeReload";
  std::string inReload = "InReload";
  std::string afterReload = "AfterReload";
  float reloadSpeed = 1.0f;

  // Bare-handed attackers swing one of several clips at its own speed.
  bool isZombie = false;
  std::vector<std::pair<std::string, float>> hitAnimations;

  void Fire();
  void Reloading(float reloadTime);
  void Viewing();
  void takeIn();
  void StartShotgunReload();
  void LoadBullet();
  void EndShotgunReload();

  [[nodiscard]] engine::Animation* Clips() const { return clips_.Get(); }

 private:
  void Awake() override;
  // Rewinds and plays a clip at a speed; a clip the model lacks is skipped.
  void PlayFromStart(const std::string& clip, float speed);

  engine::Handle<engine::Animation> clips_;
};

}  // namespace tavro::game
