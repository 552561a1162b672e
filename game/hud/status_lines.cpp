/*
 * Composes the feed's texts as rich-text strings and keeps no state. The two helpers give names
 * the same large, bold look, and the public functions join them with words from the caller's
 * Translator. StandardKill needs no translator, since it adds only punctuation and tags to what it
 * is given.
 */
#include "game/hud/status_lines.h"

#include "game/match/color_type_converter.h"

namespace tavro::game {
namespace {

// A name as the feed shows it: large and bold.
std::string Emphasised(const std::string& name) { return "<size=45><b>" + name + "</b></size>"; }

// The tags close in the reverse of the order they open, so they nest properly.
std::string EmphasisedIn(const std::string& name, const glm::vec4& color) {
  return "<size=45><b><color=" + ColorTypeConverter::ToRGBHex(color) + ">" + name + "</color></b></size>";
}

}  // namespace

std::string StatusLines::Connection(const Translator& translate, const std::string& name, bool connected) {
  return Emphasised(name) + " " + translate(connected ? "connected" : "disconnected");
}

std::string StatusLines::Colored(const std::string& text, const glm::vec4& color, bool bold) {
  // Bold also means large here: the text gets the same size tag as a player's name.
  if (bold) return EmphasisedIn(text, color);
  return "<color=" + ColorTypeConverter::ToRGBHex(color) + ">" + text + "</color>";
}

std::string StatusLines::ColoredKill(const Translator& translate, const std::string& killer,
                                     const glm::vec4& killerColor, const std::string& dead,
                                     const glm::vec4& deadColor) {
  return EmphasisedIn(killer, killerColor) + " " + translate("kill") + " " + EmphasisedIn(dead, deadColor);
}

std::optional<std::string> StatusLines::StandardKill(KillMessageType style, const std::string& killer,
                                                     const std::string& dead, const std::string& weapon,
                                                     const std::string& support) {
  // Killer "Ann" with support "Bob" becomes "Ann + Bob", emphasised as one name; with an empty
  // support it stays "Ann".
  const std::string killers = support.empty() ? killer : killer + " + " + support;
  switch (style) {
    case KillMessageType::Standart: return Emphasised(killers) + "  [<b> " + weapon + " </b>]  " + Emphasised(dead);
    case KillMessageType::Simple: return Emphasised(killers) + " <b>" + weapon + "</b> " + Emphasised(dead);
    case KillMessageType::None: break;
  }
  // Reached for None, so the caller can tell "show nothing" from an empty line.
  return std::nullopt;
}

std::string StatusLines::WaitingForPlayers(const Translator& translate, int needed) {
  // The count follows the translated words, so one key serves for any number: 2 adds " <b>:
  // 2</b>".
  return translate("Waiting for other players") + " <b>: " + std::to_string(needed) + "</b>";
}

}  // namespace tavro::game
