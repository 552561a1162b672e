#pragma once

#include <string>
#include <vector>

namespace tavro::game {

// The rooms the player was voted out of during the current calendar month
// (UTC), per device and user. The list is stored under "ABCDEFG_ROP "
// followed by month.year, so a new month starts empty.
class CoolExtension {
 public:
  static std::vector<std::string>& list();
  static void Init();
  static void Cool(const std::string& roomName);
  static bool IsCool(const std::string& roomName);
  // The store key of the current month, e.g. "ABCDEFG_ROP 3.2025".
  static std::string Key();
};

}  // namespace tavro::game
