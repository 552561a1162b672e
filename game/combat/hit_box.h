#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Collider;
}

namespace tavro::game {

class PlayerNetworkController;

// One hit zone of a character model. On remote copies its collider is a
// trigger on the remote-player layer tagged "Blood"; on the local player's
// own character it has no collider, so the player's own shots pass through.
class HitBox : public engine::Component {
 public:
  enum class HitBoxType { head = 0, body = 1, leg = 2, hand = 3 };

  static constexpr std::string_view kTag = "Blood";

  HitBoxType hitBoxType = HitBoxType::body;

  // 3 for the head, 2 for the body, 1 otherwise.
  [[nodiscard]] static int MultiplierOf(HitBoxType type);
  [[nodiscard]] int GetDamageMultiplayer() const { return MultiplierOf(hitBoxType); }
  // "Head" for the head, empty for every other zone.
  [[nodiscard]] std::string GetSubString() const;
  [[nodiscard]] PlayerNetworkController* Player() const { return playerController_.Get(); }
  [[nodiscard]] engine::Collider* hitBoxCollision() const { return hitBoxCollision_.Get(); }

  // One hit of `damage` before the zone's multiplier, by the local player's
  // `weapon`: passes the health rules and sends the damage to every peer.
  void ApplyDamage(float damage, const std::string& weapon);

  // damage × multiplier truncated toward zero, kept within 0..int max (a
  // non-finite or negative product cannot wrap round into a heal).
  [[nodiscard]] static int DamageAmount(float damage, HitBoxType type);

 private:
  void Awake() override;

  engine::Handle<PlayerNetworkController> playerController_;
  engine::Handle<engine::Collider> hitBoxCollision_;
};

}  // namespace tavro::game
