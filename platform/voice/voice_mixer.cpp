/*
 * Adds up the audible voices in floating point and goes back to 16 bits at the end, so peaks of
 * opposite sign cancel before clipping is decided.
 */
#include "platform/voice/voice_mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tavro::voice {

// A negative, NaN or infinite volume becomes 0, which silences the mix.
void VoiceMixer::SetMasterVolume(float volume) { master_ = std::isfinite(volume) ? std::max(volume, 0.0f) : 0.0f; }

int VoiceMixer::Mix(std::span<const MixInput> inputs, AudioFrame& out) const {
  std::array<float, kFrameSamples> sum{};
  for (const MixInput& input : inputs) {
    if (input.muted || input.frame == nullptr) continue;
    const float gain = master_ * (std::isfinite(input.volume) ? std::max(input.volume, 0.0f) : 0.0f);
    if (gain == 0.0f) continue;
    for (int i = 0; i < kFrameSamples; ++i) sum[i] += gain * (*input.frame)[i];
  }
  constexpr float kLow = std::numeric_limits<std::int16_t>::min();
  constexpr float kHigh = std::numeric_limits<std::int16_t>::max();
  int clipped = 0;
  for (int i = 0; i < kFrameSamples; ++i) {
    const float value = std::round(sum[i]);
    // Tested after rounding: 32767.4 becomes 32767 and passes, 32767.6 becomes 32768 and counts.
    if (value < kLow || value > kHigh) ++clipped;
    out[i] = static_cast<std::int16_t>(std::clamp(value, kLow, kHigh));
  }
  return clipped;
}

}  // namespace tavro::voice
