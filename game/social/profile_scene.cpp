/*
 * Creates the launcher's profile components, all attached to the same root, and passes a picture
 * widget of the finished profile screen on to the own avatar.
 */
#include "game/social/profile_scene.h"

#include "game/social/avatar_manager.h"
#include "game/social/leaderboard.h"
#include "game/social/player_avatar.h"
#include "game/social/profile.h"
#include "game/social/profile_ui.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"

namespace tavro::game {

void BuildProfileObjects(engine::Device& device, engine::GameObject& launcherRoot) {
  AvatarManager::Create(device, &launcherRoot);
  Profile& profile = Profile::Create(device, &launcherRoot);
  // Profile::Create must have run first: `ui` and its image handle are read here, not looked up
  // later.
  PlayerAvatar::Create(device, &launcherRoot, profile.ui->profileAvatar.Get());
  // The statistics the backend keeps for every player.
  Leaderboard::Create(device, &launcherRoot, {"Wins", "Games"});
}

}  // namespace tavro::game
