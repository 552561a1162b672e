#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::game {

// The current device's wall clock and its default date-and-time text, the
// form in which the launcher stores the end of an offer or of an advert
// pause: "MM/dd/yyyy HH:mm:ss" in the device's local time. Both are the
// device's MessengerCalendar (game time from a fixed instant), so tests move it.
struct DeviceDateText {
  // UTC unix seconds now on the current device.
  static std::int64_t Now();
  static std::string Format(std::int64_t utcUnixSeconds);
  // The instant a text of that form stands for; none for any other text.
  static std::optional<std::int64_t> Parse(std::string_view text);
};

}  // namespace tavro::game
