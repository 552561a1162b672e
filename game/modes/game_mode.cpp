/*
 * Keeps the table that turns a game type into its rule object, and holds the base mode's defaults
 * and HUD creation.
 */
#include "game/modes/game_mode.h"

#include <map>

#include "game/match/game_controller.h"
#include "platform/engine/device.h"

namespace tavro::game {
namespace {

// Built on first call, so modes can register from static initialisers in other files whatever
// order those run in.
std::map<GameType, GameModeFactory>& Factories() {
  static std::map<GameType, GameModeFactory> factories;
  return factories;
}

}  // namespace

int GameMode::GetMaxOponentsCount(int playersCount) {
  (void)playersCount;
  return 1;
}

std::string GameMode::GetCustomPlayerInfo(PlayerNetworkController& playerInfo) {
  (void)playerInfo;
  return {};
}

engine::GameObject* GameMode::InstantiateHud() {
  if (Hud().empty()) return nullptr;
  auto* controller = GameController::Instance();
  // Stays null without a controller or HUD parent; the HUD is then still instantiated, just
  // unparented.
  engine::GameObject* parent = nullptr;
  if (controller != nullptr && controller->HUDParent() != nullptr) {
    parent = &controller->HUDParent()->gameObject();
  }
  auto& device = engine::Device::Current();
  return &device.Instantiate(Hud(), glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), parent);
}

void RegisterGameMode(GameType type, GameModeFactory factory) {
  // Registering a type again replaces its earlier factory.
  Factories()[type] = std::move(factory);
}

std::unique_ptr<GameMode> MakeGameMode(GameSettingsData data, MapsDatabase maps) {
  // The lookup reads gameType before data is moved into whichever constructor path is taken.
  const auto it = Factories().find(data.gameType);
  if (it != Factories().end()) return it->second(std::move(data), std::move(maps));
  return std::make_unique<GameMode>(std::move(data), std::move(maps));
}

}  // namespace tavro::game
