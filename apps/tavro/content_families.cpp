/*
 * Registers the audio content through its own function, then hands the match, items, mode assets
 * and lobby loaders the default ContentRegistry, which must happen before content is loaded.
 */
#include "apps/tavro/commands.h"
#include "game/items/catalogue_content.h"
#include "game/lobby/lobby_content.h"
#include "game/match/mode_content.h"
#include "game/modes/mode_assets.h"
#include "platform/engine/audio/audio_clip.h"
#include "platform/engine/content/content_registry.h"

namespace tavro::app {

void RegisterContentFamilies() {
  engine::RegisterAudioContent();
  game::RegisterMatchContentLoader(engine::ContentRegistry::Default());
  game::RegisterItemsContentLoader(engine::ContentRegistry::Default());
  game::RegisterModeAssetsLoader(engine::ContentRegistry::Default());
  game::RegisterLobbyContentLoader(engine::ContentRegistry::Default());
}

}  // namespace tavro::app
