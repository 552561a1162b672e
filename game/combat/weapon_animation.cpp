/*
 * Maps weapon actions to named clips on one animation component, which Awake finds or adds. Every
 * action goes through PlayFromStart, so a clip the model lacks is passed over without an error.
 */
#include "game/combat/weapon_animation.h"

#include "platform/engine/animation/animation.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace tavro::game {

void WeaponAnimation::Awake() {
  clips_ = gameObject().GetComponent<engine::Animation>();
  if (clips_ == nullptr) clips_ = &gameObject().AddComponent<engine::Animation>();
  clips_->SetWrapMode(engine::WrapMode::Once);
  clips_->SetPlayAutomatically(false);
}

void WeaponAnimation::PlayFromStart(const std::string& clip, float speed) {
  engine::Animation* clips = clips_.Get();
  if (clips == nullptr || !clips->HasClip(clip)) return;
  // Stop and Rewind come before Play so that a clip still running from the last shot starts over
  // from its beginning.
  clips->Stop(clip);
  clips->State(clip).SetSpeed(speed);
  clips->Rewind(clip);
  clips->Play(clip);
}

void WeaponAnimation::Fire() {
  // With no hitAnimations, an isZombie weapon falls through to the Shoot clip.
  if (isZombie && !hitAnimations.empty()) {
    // Relies on RandomRange leaving out its upper bound: with three clips the pick is 0, 1 or 2.
    const int pick = engine::RandomRange(device().Random(), 0, static_cast<int>(hitAnimations.size()));
    const auto& [clip, speed] = hitAnimations[static_cast<std::size_t>(pick)];
    PlayFromStart(clip, speed);
    return;
  }
  PlayFromStart(Shoot, FireAnimationSpeed);
}

void WeaponAnimation::Reloading(float /*reloadTime*/) { PlayFromStart(Reload, 1.0f); }

void WeaponAnimation::Viewing() { PlayFromStart(View, 1.0f); }

void WeaponAnimation::takeIn() { PlayFromStart(TakeIn, TakeInOutSpeed); }

void WeaponAnimation::StartShotgunReload() {
  if (engine::Animation* clips = clips_.Get(); clips != nullptr && clips->HasClip(inReload)) {
    clips->State(inReload).SetSpeed(reloadSpeed);
  }
  PlayFromStart(beforeReload, 1.0f);
}

void WeaponAnimation::LoadBullet() { PlayFromStart(inReload, reloadSpeed); }

void WeaponAnimation::EndShotgunReload() { PlayFromStart(afterReload, 1.0f); }

}  // namespace tavro::game
