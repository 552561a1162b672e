/*
 * Provides the messenger's clock and converts between UTC seconds, local dates and their text
 * forms. The current time is an anchor plus the device's unscaled running time, so SetNow alone
 * moves it and later changes to the system clock have no effect. Local formats add
 * localOffsetSeconds_ before splitting an instant into date and clock, and ParseLocalDateTime
 * subtracts it again. Parsers return no value for malformed or impossible dates.
 */
#include "game/social/messenger_calendar.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "platform/engine/device.h"
#include "platform/engine/time.h"

namespace tavro::game {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

struct CivilTime {
  std::chrono::year_month_day date;
  std::chrono::hh_mm_ss<std::chrono::seconds> clock;
};

// Rounds down to the day, not towards zero, so instants before 1970 work too: -1 gives 31 December
// 1969, 23:59:59, where truncation would leave a negative time of day.
CivilTime Civil(std::int64_t unixSeconds) {
  const sys_seconds instant{std::chrono::seconds(unixSeconds)};
  const auto day = std::chrono::floor<days>(instant);
  return {std::chrono::year_month_day(day), std::chrono::hh_mm_ss(instant - day)};
}

// std::chrono::day and month convert only to unsigned, hence the double cast.
int Day(const CivilTime& t) { return static_cast<int>(static_cast<unsigned>(t.date.day())); }
int Month(const CivilTime& t) { return static_cast<int>(static_cast<unsigned>(t.date.month())); }
int Year(const CivilTime& t) { return static_cast<int>(t.date.year()); }

// "MM/dd/yyyy HH:mm:ss" exactly: digits everywhere but at the separators.
bool IsLocalDateTimeShape(std::string_view text) {
  constexpr std::string_view kShape = "00/00/0000 00:00:00";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    // A '0' in the shape stands for any digit; every other character must match exactly.
    if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return false;
  }
  return true;
}

}  // namespace

MessengerCalendar& MessengerCalendar::Of(engine::Device& device) {
  return device.FindOrEmplace<MessengerCalendar>(device);
}

MessengerCalendar& MessengerCalendar::Current() { return Of(engine::Device::Current()); }

// The system clock is read once, here. device_ has to be set before SetNow, which reads the
// device's running time.
MessengerCalendar::MessengerCalendar(engine::Device& device) : device_(&device) {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  SetNow(now.time_since_epoch().count());
}

void MessengerCalendar::SetNow(std::int64_t utcUnixSeconds) {
  // Stores the UTC time at which the running time was zero. SetNow(1000) at 12.7 seconds stores
  // 988, and UtcNow at 15.2 seconds gives 1003. Both round down the same way, so reading back at
  // once returns exactly the value set.
  utcAtZero_ = utcUnixSeconds - static_cast<std::int64_t>(std::floor(device_->clock().unscaledTime()));
}

std::int64_t MessengerCalendar::UtcNow() const {
  return utcAtZero_ + static_cast<std::int64_t>(std::floor(device_->clock().unscaledTime()));
}

// The fields run from year to second with leading zeros, so four-digit years sort by time even as
// plain text.
std::string MessengerCalendar::FormatUtc(std::int64_t utcUnixSeconds) {
  const CivilTime t = Civil(utcUnixSeconds);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", Year(t), Month(t), Day(t), t.clock.hours().count(),
                     t.clock.minutes().count(), t.clock.seconds().count());
}

std::optional<std::int64_t> MessengerCalendar::ParseUtc(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  const std::string copy(text);
  // %n records how many characters were read and is not counted among the six results; comparing
  // it with the length rejects trailing text. The widths are upper limits, so "2024-3-5 7:08:09"
  // is accepted as well.
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) !=
          6 ||
      used != static_cast<int>(copy.size())) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // %2d also reads a sign, so negative clock fields are ruled out here. A second of 60 is refused,
  // and date.ok() turns down days such as 30 February.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0) {
    return std::nullopt;
  }
  // Whole days since 1970 times 86400 plus the time of day: "1970-01-02 00:00:01" gives 86401.
  return sys_days(date).time_since_epoch().count() * 86400 + hour * 3600 + minute * 60 + second;
}

// The day turns at local midnight: with an offset of 3600, 82800 (23:00 UTC on 1 January 1970)
// gives "02.01.1970".
std::string MessengerCalendar::ShortDate(std::int64_t utcUnixSeconds) const {
  const CivilTime t = Civil(utcUnixSeconds + localOffsetSeconds_);
  return fmt::format("{:02}.{:02}.{:04}", Day(t), Month(t), Year(t));
}

// Turns a ShortDate key into days since 1970, so "02.01.1970" gives 1 and neighbouring days differ
// by one. The key is already a local date, so no offset is applied.
std::optional<std::int64_t> MessengerCalendar::DayNumber(std::string_view dayKey) {
  int day = 0, month = 0, year = 0, used = 0;
  const std::string copy(dayKey);
  if (std::sscanf(copy.c_str(), "%2d.%2d.%4d%n", &day, &month, &year, &used) != 3 ||
      used != static_cast<int>(copy.size()) || day < 1 || month < 1) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  return sys_days(date).time_since_epoch().count();
}

std::string MessengerCalendar::LocalClock(std::int64_t utcUnixSeconds) const {
  const CivilTime t = Civil(utcUnixSeconds + localOffsetSeconds_);
  return fmt::format("{:02}:{:02}", t.clock.hours().count(), t.clock.minutes().count());
}

std::string MessengerCalendar::LocalDayMonth(std::int64_t utcUnixSeconds) const {
  const CivilTime t = Civil(utcUnixSeconds + localOffsetSeconds_);
  return fmt::format("{:02}/{:02}", Day(t), Month(t));
}

std::string MessengerCalendar::LocalDayMonthYear(std::int64_t utcUnixSeconds) const {
  const CivilTime t = Civil(utcUnixSeconds + localOffsetSeconds_);
  return fmt::format("{:02}/{:02}/{:04}", Day(t), Month(t), Year(t));
}

int MessengerCalendar::LocalYear(std::int64_t utcUnixSeconds) const {
  return Year(Civil(utcUnixSeconds + localOffsetSeconds_));
}

// Puts the month before the day, unlike the other local formats here; ParseLocalDateTime expects
// this same order.
std::string MessengerCalendar::FormatLocalDateTime(std::int64_t utcUnixSeconds) const {
  const CivilTime t = Civil(utcUnixSeconds + localOffsetSeconds_);
  return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", Month(t), Day(t), Year(t), t.clock.hours().count(),
                     t.clock.minutes().count(), t.clock.seconds().count());
}

std::optional<std::int64_t> MessengerCalendar::ParseLocalDateTime(std::string_view text) const {
  // The shape check leaves only digits in the fields, so no sign or trailing text can reach
  // sscanf, and the negative and length checks of ParseUtc are not needed.
  if (!IsLocalDateTimeShape(text)) return std::nullopt;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const std::string copy(text);
  if (std::sscanf(copy.c_str(), "%2d/%2d/%4d %2d:%2d:%2d", &month, &day, &year, &hour, &minute, &second) != 6) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // Subtracts the offset to get back to UTC: with an offset of 7200, "01/01/1970 02:00:30" is 7230
  // local seconds and gives 30.
  return sys_days(date).time_since_epoch().count() * 86400 + hour * 3600 + minute * 60 + second - localOffsetSeconds_;
}

}  // namespace tavro::game
