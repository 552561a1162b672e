#pragma once

#include "platform/voice/audio_format.h"

#include <span>

namespace tavro::voice {

// One remote voice's frame for this tick, with its own volume and local mute.
struct MixInput {
  const AudioFrame* frame = nullptr;
  float volume = 1.0f;
  bool muted = false;
};

// Mixes the remote voices of one tick into one frame: each voice scaled by its
// own volume and the master volume of remote voices, muted ones left out, the
// sum clipped to the 16-bit range instead of wrapping around.
class VoiceMixer {
 public:
  void SetMasterVolume(float volume);
  [[nodiscard]] float MasterVolume() const { return master_; }

  // Returns how many samples had to be clipped.
  int Mix(std::span<const MixInput> inputs, AudioFrame& out) const;

 private:
  float master_ = 1.0f;
};

}  // namespace tavro::voice
