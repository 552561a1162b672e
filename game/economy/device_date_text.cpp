/*
 * Forwards clock reads, formatting and parsing to the current MessengerCalendar, which is fetched
 * again on every call, so nothing is cached here.
 */
#include "game/economy/device_date_text.h"

#include "game/social/messenger_calendar.h"

namespace tavro::game {

std::int64_t DeviceDateText::Now() { return MessengerCalendar::Current().UtcNow(); }

std::string DeviceDateText::Format(std::int64_t utcUnixSeconds) {
  return MessengerCalendar::Current().FormatLocalDateTime(utcUnixSeconds);
}

std::optional<std::int64_t> DeviceDateText::Parse(std::string_view text) {
  return MessengerCalendar::Current().ParseLocalDateTime(text);
}

}  // namespace tavro::game
