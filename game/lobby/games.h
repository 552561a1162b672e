#pragma once

#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class GameListElement;
class GameSettings;

// The launcher's mode list: one row per mode with its players and rooms in
// the lobby, the totals, the refresh button, and the advert button.
class Games : public engine::Component {
 public:
  static constexpr float kFirstRecountSeconds = 1.0f;
  static constexpr float kRecountSeconds = 5.0f;
  static constexpr float kSpinSeconds = 1.0f;

  engine::Handle<engine::Text> playersCountTotal;
  engine::Handle<engine::Text> serversCountTotal;
  engine::Handle<engine::GameObject> gamesListPanel;
  engine::Handle<engine::GameObject> gamesListRoot;
  engine::Handle<engine::Button> updateServer;
  engine::Handle<engine::Image> refreshIcon;
  std::vector<engine::Handle<GameListElement>> gamesList;
  int addCounter = 1;
  std::shared_ptr<const GameSettings> currentGame;

  // Builds the mode list panel (widgets registered by field name) under parent.
  static Games& Create(engine::Device& device, engine::GameObject* parent);

  void UpdateGames();
  void UpdatePlayersCount();
  void OpenGames();
  void CheckAdd();

  // The mode at that index of the device's modes; null when out of range.
  [[nodiscard]] std::shared_ptr<const GameSettings> GetGameMode(int index) const;
  [[nodiscard]] const GameSettings* CurrentGameMode() const { return currentGame.get(); }

 private:
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

  void BuildRows();
  void SelectGame(const GameSettings* mode);

  std::vector<engine::Subscription> subscriptions_;
  engine::Subscription refreshPressed_;
  std::vector<engine::Subscription> buttons_;
};

}  // namespace tavro::game
