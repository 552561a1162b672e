/*
 * Generates a voice whose pitch encodes the frame number, and recovers that number, modulo the
 * cycle, by measuring which of the possible pitches is strongest. Both directions take their
 * pitches from ToneOf(), so they cannot drift apart.
 */
#include "platform/voice/test_signal_input.h"

#include <cmath>
#include <numbers>

namespace tavro::voice {
namespace {

constexpr double kLowestTone = 400.0;
constexpr double kToneStep = 200.0;
// Frames quieter than this (RMS, of full scale) hold no tone worth naming.
constexpr double kQuietRms = 0.02;

// Power of one frequency in the frame (Goertzel).
double PowerAt(const AudioFrame& frame, double frequency) {
  const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / kSampleRate);
  double previous = 0.0;
  double beforePrevious = 0.0;
  for (const std::int16_t sample : frame) {
    const double current = sample + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

}  // namespace

// Frame 0 is 400 Hz, frame 15 is 3400 Hz and frame 16 is 400 Hz again. Each tone fits whole
// periods into 20 ms (400 Hz fits 8), which keeps the tones from leaking into each other's
// measurement.
double TestSignalInput::ToneOf(int frameIndex) { return kLowestTone + kToneStep * (frameIndex % kCycle); }

bool TestSignalInput::Read(AudioFrame& frame) {
  const double step = 2.0 * std::numbers::pi * ToneOf(framesRead_) / kSampleRate;
  for (auto& sample : frame) {
    sample = static_cast<std::int16_t>(std::lround(kAmplitude * 32767.0 * std::sin(phase_)));
    // The phase carries over between frames, so a change of pitch makes no click; wrapping keeps
    // it small.
    phase_ = std::fmod(phase_ + step, 2.0 * std::numbers::pi);
  }
  ++framesRead_;
  return true;
}

std::optional<int> TestSignalInput::Identify(const AudioFrame& frame) {
  double energy = 0.0;
  for (const std::int16_t sample : frame) energy += static_cast<double>(sample) * sample;
  if (std::sqrt(energy / kFrameSamples) < kQuietRms * 32767.0) return std::nullopt;
  int best = 0;
  double bestPower = -1.0;
  for (int tone = 0; tone < kCycle; ++tone) {
    const double power = PowerAt(frame, ToneOf(tone));
    if (power > bestPower) {
      bestPower = power;
      best = tone;
    }
  }
  return best;
}

}  // namespace tavro::voice
