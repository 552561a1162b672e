#pragma once

#include "platform/voice/audio_output.h"

#include <vector>

namespace tavro::voice {

// Keeps every frame played, in order: frame i was played i * 20 ms after the first.
class CapturingOutput final : public AudioOutput {
 public:
  void Play(const AudioFrame& frame) override;
  [[nodiscard]] const std::vector<AudioFrame>& Frames() const { return frames_; }
  void Clear() { frames_.clear(); }

 private:
  std::vector<AudioFrame> frames_;
};

}  // namespace tavro::voice
