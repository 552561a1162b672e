#pragma once

#include <string>
#include <vector>

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// What the game asks of the device's screen and renderer: the current screen
// size, the full-screen resolution, the frame-rate cap with the vertical-sync
// count, and the quality level. Headless it only records the requests; the
// windowed client reads and applies them.
class DisplaySettings {
 public:
  // The device's own screen size when nothing else is known (a phone in landscape).
  static constexpr int kDefaultWidth = 2340;
  static constexpr int kDefaultHeight = 1080;

  // The current device's settings, made on first use.
  static DisplaySettings& Of(engine::Device& device);
  static DisplaySettings& Current();

  int screenWidth = kDefaultWidth;
  int screenHeight = kDefaultHeight;
  bool fullScreen = true;
  int targetFrameRate = -1;  // -1: the platform's default
  int vSyncCount = 0;

  // Names of the quality levels; the index is the level.
  std::vector<std::string> qualityNames = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
  int QualityLevel() const { return qualityLevel_; }
  // Clamped to the known levels, as engines do.
  void SetQualityLevel(int level, bool applyExpensiveChanges);
  bool lastQualityChangeExpensive() const { return lastQualityChangeExpensive_; }

  void SetResolution(int width, int height, bool full);

 private:
  int qualityLevel_ = 3;
  bool lastQualityChangeExpensive_ = false;
};

}  // namespace tavro::game
