/*
 * Requests audio recording from the device only if it is not granted yet, sparing players who
 * already agreed.
 */
#include "game/launcher/permissions.h"

#include "platform/engine/permissions.h"

namespace tavro::game {

void Permissions::AskPermissions() {
  auto& permissions = engine::DevicePermissions::Of(device());
  if (!permissions.IsGranted(engine::kRecordAudioPermission)) permissions.Request(engine::kRecordAudioPermission);
}

}  // namespace tavro::game
