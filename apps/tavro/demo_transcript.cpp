/*
 * Turns logged events into lines for a terminal. Transcript walks the events in the order given,
 * drops the ones IsReadable rejects, and renders the rest with TranscriptLine or, for JSON, with
 * EventLog::Line, which leaves the markup in place. TranscriptLine joins a stamp with fields that
 * went through StripRichText. The functions keep no state between calls, so the order of the
 * output is the order of the input.
 */
#include "apps/tavro/demo_transcript.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/format.h>

#include "game/hud/end_round_panel_controller.h"

namespace tavro::app {
namespace {

constexpr std::array<std::string_view, 9> kRichTextTags = {"b",     "i",        "u",    "s",    "size",
                                                           "color", "material", "quad", "alpha"};

// The length of the rich-text tag that starts `text`, 0 when it starts none.
std::size_t TagLength(std::string_view text) {
  // In "<b>Hi" the bracket closes at 2, the inner part is "b" and the result is 3. In "<3 you>"
  // the name "3 you" is not in the table, so the result is 0 and the text stays.
  const std::size_t close = text.find('>');
  if (text.empty() || text.front() != '<' || close == std::string_view::npos) return 0;
  std::string_view inner = text.substr(1, close - 1);
  const bool closing = !inner.empty() && inner.front() == '/';
  if (closing) inner.remove_prefix(1);
  const std::size_t equals = inner.find('=');
  // A closing tag carries no value, and no tag holds another's opening bracket.
  if ((closing && equals != std::string_view::npos) || inner.find('<') != std::string_view::npos) return 0;
  // Without '=' the position is npos and the name is the whole inner part; "<size=45>" gives
  // "size" and a length of 9.
  const std::string_view name = inner.substr(0, equals);
  const bool known = std::any_of(kRichTextTags.begin(), kRichTextTags.end(), [&](std::string_view tag) {
    // The sizes are compared first because std::equal reads as many characters from the tag as the
    // name has. Just the input is lowered, so the table must stay in lower case.
    return name.size() == tag.size() && std::equal(name.begin(), name.end(), tag.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  });
  return known ? close + 1 : 0;
}

std::string Text(const sim::LoggedEvent& event, const char* field) {
  const auto it = event.fields.find(field);
  // A missing field reads as an empty text, and a value that is not a string as its JSON form, so
  // 5 becomes "5".
  if (it == event.fields.end()) return {};
  return StripRichText(it->is_string() ? it->get<std::string>() : it->dump());
}

std::string Stamp(const sim::LoggedEvent& event, std::string_view kind) {
  return fmt::format("[{:8.2f}] {:<7} ", event.t, kind);
}

bool Won(const sim::LoggedEvent& event) {
  // The raw reward is compared, before any tags are dropped, so it must equal the constant to the
  // character.
  return event.fields.value("reward", "") == game::EndRoundPanelController::kWonReward;
}

}  // namespace

std::string StripRichText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (const std::size_t tag = TagLength(text.substr(i)); tag > 0) {
      i += tag;
      continue;
    }
    // As a signed char, the bytes of a UTF-8 letter would be negative, fall below 0x20 and turn
    // into '?'.
    const auto c = static_cast<unsigned char>(text[i]);
    out += (c < 0x20 || c == 0x7f) ? '?' : text[i];
    ++i;
  }
  return out;
}

bool IsReadable(const sim::LoggedEvent& event, const std::string& observer) {
  static constexpr std::array<std::string_view, 4> kSharedFeed = {"round_state", "status", "main_status", "chat"};
  static constexpr std::array<std::string_view, 2> kEveryDevice = {"end_round", "kill_popup"};
  const auto is = [&](const auto& kinds) { return std::find(kinds.begin(), kinds.end(), event.ev) != kinds.end(); };
  return is(kEveryDevice) || (is(kSharedFeed) && event.dev == observer);
}

std::string TranscriptLine(const sim::LoggedEvent& event) {
  if (event.ev == "round_state") return Stamp(event, "round") + Text(event, "state");
  if (event.ev == "status") return Stamp(event, "status") + Text(event, "text");
  if (event.ev == "main_status") return Stamp(event, "main") + Text(event, "text");
  if (event.ev == "chat") return Stamp(event, "chat") + Text(event, "name") + ": " + Text(event, "text");
  if (event.ev == "end_round") {
    return Stamp(event, "end") + fmt::format("{:<8} {:<5} {}  {}", event.dev, Won(event) ? "WIN" : "LOSE",
                                             Text(event, "headline"), Text(event, "reward"));
  }
  if (event.ev == "kill_popup") {
    const std::string killer = Text(event, "killer");
    const int respawn = event.fields.value("respawn", 0);
    return Stamp(event, "killed") + fmt::format("{:<8} by {}, {}{}", event.dev, killer.empty() ? "nobody" : killer,
                                                Text(event, "weapon"),
                                                respawn > 0 ? fmt::format(", respawn in {} s", respawn) : "");
  }
  // The six kinds IsReadable accepts are handled above, so Transcript does not get here; a kind
  // added there without a branch here would show as JSON.
  return Stamp(event, event.ev) + StripRichText(event.fields.dump());
}

std::vector<std::string> Transcript(const std::vector<sim::LoggedEvent>& events, const std::string& observer,
                                    bool json) {
  std::vector<std::string> lines;
  for (const auto& event : events) {
    if (!IsReadable(event, observer)) continue;
    lines.push_back(json ? sim::EventLog::Line(event) : TranscriptLine(event));
  }
  return lines;
}

}  // namespace tavro::app
