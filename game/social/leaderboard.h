#pragma once

#include <string>
#include <vector>

#include "platform/backend/records.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class LeaderboardListElement;
class LeaderboardPlayersListElement;

// The launcher's leaderboard screen: one tab per backend statistic, and the
// top entries of the chosen one with each player's avatar.
class Leaderboard : public engine::Component {
 public:
  static constexpr int kEntries = 20;

  std::vector<engine::Handle<LeaderboardListElement>> leaderboards;
  std::vector<engine::Handle<LeaderboardPlayersListElement>> leaderboardPlayers;
  engine::Handle<engine::Text> leaderboardHeader;
  engine::Handle<engine::GameObject> leaderboardLoading;
  engine::Handle<engine::GameObject> leaderboardEmpty;
  engine::Handle<engine::GameObject> leaderboardRoot;
  int currentLeaderboard = -1;

  // Builds the screen (hidden) with a tab for each statistic under parent.
  static Leaderboard& Create(engine::Device& device, engine::GameObject* parent,
                             const std::vector<std::string>& statistics);
  static Leaderboard* Instance(engine::Device& device);

  // Shows the screen on its first tab.
  void Open();
  void OpenLeaderboard(int id);
  void LoadLeaderboard();
  void ShowEntries(const std::vector<backend::LeaderboardEntry>& entries);

 private:
  engine::Handle<engine::GameObject> screen_;
  std::vector<engine::Subscription> buttons_;
};

}  // namespace tavro::game
