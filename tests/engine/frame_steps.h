#pragma once

#include "platform/engine/device.h"

namespace tavro::engine {

// The engine tests step a device at 60 frames a second.
inline constexpr double kDt = 1.0 / 60.0;

inline void StepFor(Device& device, int frames, double dt = kDt) {
  for (int i = 0; i < frames; ++i) device.Step(dt);
}

}  // namespace tavro::engine
