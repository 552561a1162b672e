/*
 * Supplies the fallback answers for modes that override nothing, and builds the HUD object in
 * which CreateHUD then looks for the mode's view.
 */
#include "game/match/game_mode.h"

#include <stdexcept>

#include "game/match/game_controller.h"
#include "game/match/map_settings.h"
#include "platform/engine/device.h"
#include "platform/engine/transform.h"

namespace tavro::game {

GameMode::GameMode(std::shared_ptr<const GameSettings> settings) : settings_(std::move(settings)) {
  if (!settings_) throw std::invalid_argument("a rule object needs its mode's record");
}

// The head count is ignored: 2 players or 10, one goes to team 2.
int GameMode::GetMaxOponentsCount(int playersCount) {
  (void)playersCount;
  return 1;
}

std::string GameMode::GetCustomPlayerInfo(PlayerNetworkController& playerInfo) {
  (void)playerInfo;
  return {};
}

const std::vector<SpawnPoint>& GameMode::CustomSpawnPoints(const MapSettings& map) const {
  return map.randomSpawnPoints;
}

engine::GameObject* GameMode::InstantiateHud() {
  if (Settings().Hud().empty()) return nullptr;
  auto* controller = GameController::Instance();
  engine::GameObject* parent = nullptr;
  // A missing controller or HUD parent does not stop creation; the template is then instantiated
  // with a null parent.
  if (controller != nullptr && controller->HUDParent() != nullptr) {
    parent = &controller->HUDParent()->gameObject();
  }
  auto& device = engine::Device::Current();
  // glm::quat takes w first, so this is the identity rotation.
  return &device.Instantiate(Settings().Hud(), glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), parent);
}

}  // namespace tavro::game
