#include "game/launcher/permissions.h"

#include "game/match/voice_manager.h"
#include "platform/engine/permissions.h"

namespace tavro::game {

void Permissions::AskPermissions() {
  auto& permissions = engine::DevicePermissions::Of(device());
  if (!permissions.IsGranted(kRecordAudioPermission)) permissions.Request(kRecordAudioPermission);
}

}  // namespace tavro::game
