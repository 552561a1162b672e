#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tavro::game {

// The rooms the player was voted out of during the current calendar month
// (UTC), per device and user. The list is stored under "ABCDEFG_ROP "
// followed by month.year, so a new month starts empty: the list in memory
// follows the calendar and is read again from the store once the month
// has changed since it was loaded.
class CoolExtension {
 public:
  static std::vector<std::string>& list();
  static void Init();
  static void Cool(const std::string& roomName);
  static bool IsCool(const std::string& roomName);
  // The store key of the current month, e.g. "ABCDEFG_ROP 3.2025".
  static std::string Key();

  // The current UTC day of the device's calendar: the system clock's unless
  // a day was set (a phone whose date was changed, a test crossing a month).
  static std::chrono::sys_days Today();
  // Sets the device's day; none goes back to the system clock.
  static void SetToday(std::optional<std::chrono::sys_days> day);
};

}  // namespace tavro::game
