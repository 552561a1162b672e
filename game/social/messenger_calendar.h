#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// The wall clock and calendar of the messenger on one device: what time it
// is in UTC, the device's local offset from UTC, and the texts message times
// and day keys are written in. Time moves with the device's game time from a
// starting instant, so a run that fixes the instant is the same every time.
class MessengerCalendar {
 public:
  // The device's calendar, made on first use starting at the system clock's now.
  static MessengerCalendar& Of(engine::Device& device);
  // The calendar of the current device.
  static MessengerCalendar& Current();

  explicit MessengerCalendar(engine::Device& device);

  // From now on the device's present game time stands for `utcUnixSeconds`.
  void SetNow(std::int64_t utcUnixSeconds);
  void SetLocalOffset(int seconds) { localOffsetSeconds_ = seconds; }
  [[nodiscard]] int LocalOffset() const { return localOffsetSeconds_; }

  [[nodiscard]] std::int64_t UtcNow() const;

  // A UTC instant as stored in a message: "yyyy-MM-dd HH:mm:ss".
  static std::string FormatUtc(std::int64_t utcUnixSeconds);
  // The instant of such a text; none when it is not one.
  static std::optional<std::int64_t> ParseUtc(std::string_view text);

  // The local short date of an instant, "dd.MM.yyyy": the day key of messages.
  [[nodiscard]] std::string ShortDate(std::int64_t utcUnixSeconds) const;
  // The day of a day key "dd.MM.yyyy" as a number that grows with the date
  // (days since 1970-01-01); none when it is not one.
  static std::optional<std::int64_t> DayNumber(std::string_view dayKey);
  // The local time of day "HH:mm", day and month "dd/MM", and full date "dd/MM/yyyy".
  [[nodiscard]] std::string LocalClock(std::int64_t utcUnixSeconds) const;
  [[nodiscard]] std::string LocalDayMonth(std::int64_t utcUnixSeconds) const;
  [[nodiscard]] std::string LocalDayMonthYear(std::int64_t utcUnixSeconds) const;
  [[nodiscard]] int LocalYear(std::int64_t utcUnixSeconds) const;
  // The local date and time "MM/dd/yyyy HH:mm:ss", the form in which the
  // launcher stores the end of an offer or of an advert pause.
  [[nodiscard]] std::string FormatLocalDateTime(std::int64_t utcUnixSeconds) const;
  // The UTC instant of such a text read in the local time; none for any other text.
  [[nodiscard]] std::optional<std::int64_t> ParseLocalDateTime(std::string_view text) const;

 private:
  engine::Device* device_;
  std::int64_t utcAtZero_ = 0;  // the UTC instant of device game time 0
  int localOffsetSeconds_ = 0;
};

}  // namespace tavro::game
