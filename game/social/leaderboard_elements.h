#pragma once

#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// One leaderboard tab; its name text is the backend statistic it lists.
class LeaderboardListElement : public engine::Component {
 public:
  engine::Handle<engine::Image> background;
  engine::Handle<engine::Text> leaderboardName;
  engine::Handle<engine::Text> endTimer;
  engine::Handle<engine::Image> awardIcon;
  std::vector<engine::Handle<engine::Text>> placeAward;
  engine::Handle<engine::Button> button;

  static LeaderboardListElement& Create(engine::Device& device, engine::GameObject& parent,
                                        const std::string& statistic);

  [[nodiscard]] std::string GetLeaderboardHeader() const;  // the statistic's name in upper case
  [[nodiscard]] std::string GetStatisticName() const;
  void SetAwarColor(const glm::vec4& color);
  void SetBackgroundColor(const glm::vec4& color);
};

// One entry row of a leaderboard.
class LeaderboardPlayersListElement : public engine::Component {
 public:
  engine::Handle<engine::Image> background;
  engine::Handle<engine::Image> avatar;
  engine::Handle<engine::Text> number;
  engine::Handle<engine::Text> playerName;
  engine::Handle<engine::Text> value;

  static LeaderboardPlayersListElement& Create(engine::Device& device, engine::GameObject& parent);
};

}  // namespace tavro::game
