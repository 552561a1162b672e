#pragma once

#include "platform/voice/audio_input.h"

#include <optional>

namespace tavro::voice {

// A known test voice that says which frame it is: frame k is a steady tone of
// ToneOf(k) Hz, continuous in phase from frame to frame, so that a receiver
// can name the frame it plays (Identify) and so measure how late it plays it.
// The tones step through kCycle pitches, which tells frames apart within
// kCycle * 20 ms.
class TestSignalInput final : public AudioInput {
 public:
  static constexpr int kCycle = 16;
  static constexpr double kAmplitude = 0.3;  // of full scale

  bool Read(AudioFrame& frame) override;
  // Frames handed out so far; the next one read is frame FramesRead().
  [[nodiscard]] int FramesRead() const { return framesRead_; }

  [[nodiscard]] static double ToneOf(int frameIndex);
  // Which tone of the cycle (frame index modulo kCycle) a frame mostly holds;
  // none for a frame too quiet to tell.
  [[nodiscard]] static std::optional<int> Identify(const AudioFrame& frame);

 private:
  int framesRead_ = 0;
  double phase_ = 0.0;
};

}  // namespace tavro::voice
