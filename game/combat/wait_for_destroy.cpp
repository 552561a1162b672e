/*
 * Queues the object's destruction once, reading lifeTime in Start.
 */
#include "game/combat/wait_for_destroy.h"

#include "platform/engine/device.h"

namespace tavro::game {

void WaitForDestroy::Start() { device().Destroy(gameObject(), lifeTime); }

}  // namespace tavro::game
