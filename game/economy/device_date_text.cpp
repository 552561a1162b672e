#include "game/economy/device_date_text.h"

#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "game/social/messenger_calendar.h"

namespace tavro::game {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// Reads `count` digits at `at`; none when they are not all digits.
std::optional<int> DateDigits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  const char* first = text.data() + at;
  const auto [end, error] = std::from_chars(first, first + count, value);
  if (error != std::errc() || end != first + count) return std::nullopt;
  return value;
}

}  // namespace

std::int64_t DeviceDateText::Now() { return MessengerCalendar::Current().UtcNow(); }

std::string DeviceDateText::Format(std::int64_t utcUnixSeconds) {
  const std::int64_t local = utcUnixSeconds + MessengerCalendar::Current().LocalOffset();
  std::int64_t days = local / kSecondsPerDay;
  std::int64_t rest = local % kSecondsPerDay;
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()), static_cast<int>(date.year()), rest / 3600, rest / 60 % 60,
                     rest % 60);
}

std::optional<std::int64_t> DeviceDateText::Parse(std::string_view text) {
  // MM/dd/yyyy HH:mm:ss
  if (text.size() != 19 || text[2] != '/' || text[5] != '/' || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const auto month = DateDigits(text, 0, 2);
  const auto day = DateDigits(text, 3, 2);
  const auto year = DateDigits(text, 6, 4);
  const auto hours = DateDigits(text, 11, 2);
  const auto minutes = DateDigits(text, 14, 2);
  const auto seconds = DateDigits(text, 17, 2);
  if (!month || !day || !year || !hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 59) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  if (!date.ok()) return std::nullopt;
  const std::int64_t local = std::chrono::sys_days{date}.time_since_epoch().count() * kSecondsPerDay + *hours * 3600 +
                             *minutes * 60 + *seconds;
  return local - MessengerCalendar::Current().LocalOffset();
}

}  // namespace tavro::game
