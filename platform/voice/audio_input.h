#pragma once

#include "platform/voice/audio_format.h"

namespace tavro::voice {

// Where the local voice comes from: a microphone, or a generated signal in
// tests and the simulator. Pulled once per 20 ms of device time while the
// player transmits.
class AudioInput {
 public:
  virtual ~AudioInput() = default;
  // Fills `frame` with the next 20 ms; false when no audio is ready.
  virtual bool Read(AudioFrame& frame) = 0;
};

}  // namespace tavro::voice
