#pragma once

#include <string>
#include <vector>

#include "platform/engine/event.h"

namespace tavro::engine {

class Device;

// One sound that started playing.
struct AudioPlay {
  double time = 0.0;   // game time of the device when it started
  std::string source;  // name of the object of the playing source
  std::string clip;
  bool oneShot = false;
  float volume = 1.0f;  // as heard: the source's volume times the one-shot scale, 0 when muted
};

// Every sound a device's audio sources started, in order: what tests and
// scenario logs assert, and what the windowed client turns into real sound.
class AudioLog {
 public:
  AudioLog() = default;
  AudioLog(const AudioLog&) = delete;
  AudioLog& operator=(const AudioLog&) = delete;

  // The device's log, installed on first use.
  static AudioLog& Of(Device& device);

  void Record(AudioPlay play);
  [[nodiscard]] const std::vector<AudioPlay>& entries() const { return entries_; }
  void Clear() { entries_.clear(); }

  // Raised for every recorded sound, after it was added.
  Event<const AudioPlay&> Played;

 private:
  std::vector<AudioPlay> entries_;
};

}  // namespace tavro::engine
