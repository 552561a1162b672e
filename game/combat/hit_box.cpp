/*
 * Turns a shot that met one body zone into damage for the character owning that zone. Awake looks
 * up the owning PlayerNetworkController, then either removes the zone's collider, on the local
 * player's own character, or prepares it for shot queries. ApplyDamage scales the damage by the
 * zone and hands the result to the owner's health with a text naming the weapon. Without an owner,
 * Awake sets nothing up and ApplyDamage does nothing.
 */
#include "game/combat/hit_box.h"

#include <cmath>
#include <limits>

#include "game/match/character_health.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/physics/collider.h"

namespace tavro::game {

int HitBox::MultiplierOf(HitBoxType type) {
  switch (type) {
    case HitBoxType::head: return 3;
    case HitBoxType::body: return 2;
    case HitBoxType::leg:
    case HitBoxType::hand: return 1;
  }
  return 1;
}

std::string HitBox::GetSubString() const { return hitBoxType == HitBoxType::head ? "Head" : ""; }

int HitBox::DamageAmount(float damage, HitBoxType type) {
  const double product = static_cast<double>(damage) * MultiplierOf(type);
  // The range is checked before the cast, because casting NaN or an oversized double to int is
  // undefined. For example, 33.5 on the head gives 100.5, which becomes 100.
  if (std::isnan(product) || product <= 0.0) return 0;
  if (product >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(product);
}

void HitBox::Awake() {
  playerController_ = gameObject().GetComponentInParent<PlayerNetworkController>(true);
  PlayerNetworkController* player = playerController_.Get();
  if (player == nullptr) return;
  hitBoxCollision_ = gameObject().GetComponent<engine::Collider>();
  engine::Collider* collider = hitBoxCollision_.Get();
  if (collider == nullptr) return;
  if (player->IsMine()) {
    device().Destroy(*collider);
    // Makes hitBoxCollision() return null from here on, whenever the destruction itself takes
    // effect.
    hitBoxCollision_.Reset();
    return;
  }
  collider->SetIsTrigger(true);
  // Only shots look for hit zones: they need no contact tests each step.
  collider->SetQueryOnly(true);
  gameObject().SetLayer(engine::layers::RemotePlayer);
  gameObject().SetTag(std::string(kTag));
}

void HitBox::ApplyDamage(float damage, const std::string& weapon) {
  PlayerNetworkController* player = Player();
  if (player == nullptr || player->Health() == nullptr) return;
  const std::string weaponText = hitBoxType == HitBoxType::head ? weapon + " + " + GetSubString() : weapon;
  player->Health()->TotalDamage(DamageAmount(damage, hitBoxType), weaponText);
}

}  // namespace tavro::game
