#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class EndRoundUI;
class PlayerEndRound;
class PlayerNetworkController;
class StatusController;

// Opens the end-of-round panel on every client: the winner, the players of
// each team, whether the local player won, and the reward the backend grants
// for that result, which it reports as "FinishGame".
class EndRoundPanelController : public engine::Component {
 public:
  // What the backend's "FinishGame" grants for a won and a lost game.
  static constexpr std::string_view kWonReward = "+100 xp    +10 sc";
  static constexpr std::string_view kLostReward = "+35 xp    +5 sc";

  engine::Event<> OnOpenPanel;
  engine::Handle<EndRoundUI> endRoundUI;
  // Fades the screen as the panel opens.
  engine::Handle<StatusController> status;
  std::vector<engine::Handle<PlayerEndRound>> endRoundPanelList;
  // Indices into the match controller's player list.
  std::vector<int> firstTeam;
  std::vector<int> secondTeam;
  int playersListCount = 0;

  // winer is a team name when teamId is not 0, a player's display name otherwise.
  void Open(const std::string& winer, int teamId);
  void Close();
  // The active mode's extra text for a player's row; empty without a mode.
  [[nodiscard]] std::string CustomInformation(PlayerNetworkController& player) const;

 private:
  [[nodiscard]] std::string Headline(const std::string& winer, int teamId) const;
  void SortPlayers(const std::vector<PlayerNetworkController*>& players, bool hasSecondTeam);
  void DrawTable(const std::vector<int>& team, int teamId, engine::GameObject* header, engine::Text* label,
                 const std::vector<PlayerNetworkController*>& players);
  PlayerEndRound& NextRow();
  // Whether the local player is among the winners: the members of the team
  // named (teamId != 0) or the player named (teamId 0).
  [[nodiscard]] bool LocalPlayerWon(const std::string& winer, int teamId) const;
};

}  // namespace tavro::game
