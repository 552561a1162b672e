#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec4.hpp>

#include "game/match/match_enums.h"

namespace tavro::game {

// The localized text of a key.
using Translator = std::function<std::string(std::string_view key)>;

// The texts of the status feed's lines, with the rich-text tags the feed shows.
struct StatusLines {
  // A player joined or left.
  static std::string Connection(const Translator& translate, const std::string& name, bool connected);
  static std::string Colored(const std::string& text, const glm::vec4& color, bool bold);
  // "killer kill dead", each name in its player's colour.
  static std::string ColoredKill(const Translator& translate, const std::string& killer, const glm::vec4& killerColor,
                                 const std::string& dead, const glm::vec4& deadColor);
  // The kill line in a mode's style; none for the style that shows no kills.
  // A non-empty support names the assisting player next to the killer.
  static std::optional<std::string> StandardKill(KillMessageType style, const std::string& killer,
                                                 const std::string& dead, const std::string& weapon,
                                                 const std::string& support);
  // How many players the round still waits for.
  static std::string WaitingForPlayers(const Translator& translate, int needed);
};

}  // namespace tavro::game
