#pragma once

#include <array>
#include <cstdint>

namespace tavro::voice {

// Voice travels as 48 kHz mono 16-bit audio in frames of 20 ms.
inline constexpr int kSampleRate = 48000;
inline constexpr int kFramesPerSecond = 50;
inline constexpr int kFrameSamples = kSampleRate / kFramesPerSecond;
inline constexpr double kFrameSeconds = 1.0 / kFramesPerSecond;

using AudioFrame = std::array<std::int16_t, kFrameSamples>;

}  // namespace tavro::voice
