/*
 * Records screen and quality requests in one DisplaySettings object per device, made on first
 * access; nothing here touches a real screen.
 */
#include "game/account/display_settings.h"

#include <algorithm>

#include "platform/engine/device.h"

namespace tavro::game {

DisplaySettings& DisplaySettings::Of(engine::Device& device) { return device.FindOrEmplace<DisplaySettings>(); }

DisplaySettings& DisplaySettings::Current() { return Of(engine::Device::Current()); }

void DisplaySettings::SetQualityLevel(int level, bool applyExpensiveChanges) {
  // The top level follows the number of names, so with the six default names 9 becomes 5 and -1
  // becomes 0.
  qualityLevel_ = std::clamp(level, 0, static_cast<int>(qualityNames.size()) - 1);
  lastQualityChangeExpensive_ = applyExpensiveChanges;
}

void DisplaySettings::SetResolution(int width, int height, bool full) {
  screenWidth = width;
  screenHeight = height;
  fullScreen = full;
}

}  // namespace tavro::game
