#pragma once

#include <memory>
#include <string>

#include "platform/engine/handle.h"

namespace tavro::engine {
class AudioClipCatalogue;
class AudioSource;
class Device;
}  // namespace tavro::engine

namespace tavro::game {

// The device's music by name: one looping source that outlives scene changes
// and plays the clip of that name when the clip catalogue has it. The name
// asked for last is the current music either way.
class SoundTable {
 public:
  explicit SoundTable(engine::Device& device, std::shared_ptr<const engine::AudioClipCatalogue> clips = nullptr);

  // The device's table, made on first use (without clips unless installed).
  static SoundTable& Of(engine::Device& device);
  static SoundTable& Install(engine::Device& device, std::shared_ptr<const engine::AudioClipCatalogue> clips);

  void PlayMusic(const std::string& name);
  [[nodiscard]] const std::string& CurrentMusic() const { return currentMusic_; }

 private:
  engine::Device* device_;
  std::shared_ptr<const engine::AudioClipCatalogue> clips_;
  engine::Handle<engine::AudioSource> musicSource_;
  std::string currentMusic_;
};

}  // namespace tavro::game
