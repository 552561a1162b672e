#pragma once

#include <optional>
#include <string>

#include "platform/engine/audio/audio_clip.h"

namespace tavro::game {

// One playable entry of the sound table: a clip under a name with how it plays.
struct Sound {
  std::string name;
  std::optional<engine::AudioClip> clip;
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  bool playOnAwake = false;
};

}  // namespace tavro::game
