#include "platform/engine/audio/audio_log.h"

#include <utility>

#include "platform/engine/device.h"

namespace tavro::engine {

AudioLog& AudioLog::Of(Device& device) {
  if (AudioLog* existing = device.Find<AudioLog>()) return *existing;
  return device.Emplace<AudioLog>();
}

void AudioLog::Record(AudioPlay play) {
  entries_.push_back(std::move(play));
  // A copy: a handler may start another sound and grow the list.
  const AudioPlay recorded = entries_.back();
  Played.Raise(recorded);
}

}  // namespace tavro::engine
