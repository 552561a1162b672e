#pragma once

#include "platform/voice/audio_format.h"

namespace tavro::voice {

// Where the mixed remote voices go: a speaker, or a capturing sink in tests.
// Handed one frame per 20 ms of device time, silence included, the way a
// sound card pulls.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void Play(const AudioFrame& frame) = 0;
};

}  // namespace tavro::voice
