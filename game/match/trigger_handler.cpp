/*
 * Turns the local character's entry into a volume into a respawn or into damage, depending on
 * `triggerState`. Awake registers a damage ceiling that matches what OnTriggerEnter deals, so the
 * two have to agree on amount and weapon text.
 */
#include "game/match/trigger_handler.h"

#include <optional>
#include <string>
#include <string_view>

#include "game/match/character_health.h"
#include "game/match/damage_ceiling.h"
#include "game/match/game_controller.h"
#include "game/match/game_settings.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"

namespace tavro::game {

namespace {

// Compared with the entering player's `teamId`; a player without a role is not spared.
constexpr int kSparedByCatchers = 2;  // the catchers' own team
constexpr const char* kTrapWeapon = "trap";

}  // namespace

void TriggerHandler::Awake() {
  // The rule reads `triggerState` and `id` when it is asked, so values set after Awake count. A
  // catcher answers for whatever weapon text arrives, a damage volume just for "trap"; otherwise
  // there is no ceiling from here.
  ceiling_ = DamageCeiling::Of(device()).Add(
      [this](const PlayerNetworkController&, std::string_view weapon) -> std::optional<int> {
        // A catcher's weapon text is translated on the caught player's device.
        if (triggerState == State::Catcher || (triggerState == State::Damage && weapon == kTrapWeapon)) return id;
        return std::nullopt;
      },
      DamageCeiling::Victims::SenderItself);
}

void TriggerHandler::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag(PlayerNetworkController::kLocalTag)) return;
  GameController* controller = GameController::Instance();
  if (controller == nullptr) return;
  PlayerNetworkController* player = controller->Player();
  CharacterHealth* health = player != nullptr ? player->Health() : nullptr;
  switch (triggerState) {
    // Needs no health, which is why the health checks sit in the other cases.
    case State::Transform: controller->SetSpawnPlace(); break;
    case State::Catcher: {
      if (health == nullptr) return;
      const Role* role = player->Role();
      if (role != nullptr && role->teamId == kSparedByCatchers) return;
      const std::string weapon = controller->GetTranslate("caught");
      // A volume under a player's object credits that player with the damage; one standing alone
      // in the scene counts as a trap.
      if (const auto* catcher = gameObject().root().GetComponent<PlayerNetworkController>()) {
        health->TotalDamage(id, *catcher, weapon);
      } else {
        health->TrapDamage(id, weapon);
      }
      break;
    }
    case State::Damage:
      // The untranslated constant is sent because the ceiling rule in Awake compares against this
      // exact text.
      if (health != nullptr) health->TrapDamage(id, kTrapWeapon);
      break;
    default: break;
  }
}

}  // namespace tavro::game
