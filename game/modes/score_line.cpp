/*
 * Builds one line of score text from a player's stored properties, with zeros when the player has
 * no owner and untranslated keys when there is no match controller.
 */
#include "game/modes/score_line.h"

#include <fmt/format.h>

#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"

namespace tavro::game {

using Props = PlayerPropertiesExtensions;

std::string ScoreLine(const PlayerNetworkController& player) {
  const GameController* controller = GameController::Instance();
  const auto translate = [controller](std::string_view key) {
    return controller != nullptr ? controller->GetTranslate(key) : std::string(key);
  };
  const realtime::Player* owner = player.Owner();
  const int kills = owner != nullptr ? Props::Kills(*owner) : 0;
  const int deaths = owner != nullptr ? Props::Deaths(*owner) : 0;
  const int points = owner != nullptr ? Props::PointsCount(*owner) : 0;
  // The placeholders are numbered, so the points come first although they are passed fifth: 3
  // kills, 1 death and 40 points read as points 40, kills 3, deaths 1.
  return fmt::format("{5} : {4} | {2} : <b>{0}</b> | {3} : <b>{1}</b>", kills, deaths, translate("Kills"),
                     translate("Deaths"), points, translate("Points"));
}

}  // namespace tavro::game
