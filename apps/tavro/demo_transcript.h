#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "apps/tavro/sim/event_log.h"

namespace tavro::app {

// The text as a terminal shows it: the rich-text tags the game writes into its
// texts (<b>, <i>, <size=45>, <color=#RRGGBB>, their closing forms, ...) are
// dropped, and control characters, which could move the cursor or recolour
// the terminal, become '?'. Anything else between angle brackets stays.
std::string StripRichText(std::string_view text);

// Whether a player reads this event on screen. The shared feed (round states,
// status and kill lines, main status, chat) is taken from `observer` alone, so
// each line shows once; end-of-round panels and kill pop-ups from every device.
bool IsReadable(const sim::LoggedEvent& event, const std::string& observer);

// One line of what a player reads, for the terminal:
//   "[  12.35] status  Anna connected"
//   "[ 320.02] end     Boris  WIN   Murderer won  +100 xp    +10 sc"
std::string TranscriptLine(const sim::LoggedEvent& event);

// The readable events of a run, in time order, as terminal lines or (json)
// as event-log lines with the texts exactly as the game wrote them.
std::vector<std::string> Transcript(const std::vector<sim::LoggedEvent>& events, const std::string& observer,
                                    bool json);

}  // namespace tavro::app
