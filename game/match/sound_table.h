#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/engine/audio/audio_clip.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class AudioSource;
class Device;
}  // namespace tavro::engine

namespace tavro::game {

// The device's music and interface sounds by name: one looping source for
// the music and one for sounds, both outliving scene changes, each playing
// the clip of that name when the clip catalogue has it. The music asked for
// last is the current music either way.
class SoundTable {
 public:
  explicit SoundTable(engine::Device& device, std::shared_ptr<const engine::AudioClipCatalogue> clips = nullptr);

  // The device's table, made on first use (without clips unless installed).
  static SoundTable& Of(engine::Device& device);
  static SoundTable& Install(engine::Device& device, std::shared_ptr<const engine::AudioClipCatalogue> clips);

  void PlayMusic(const std::string& name, float pitch = 1.0f, bool loop = true);
  // Plays the sound once over whatever else sounds, at `volume` and `pitch`;
  // logged as a "sound" event.
  void PlaySound(const std::string& name, float volume = 1.0f, float pitch = 1.0f);
  // The music source's volume, now and for music started later.
  void SetMusicVolume(float volume);
  [[nodiscard]] float MusicVolume() const { return musicVolume_; }
  [[nodiscard]] const engine::AudioClipCatalogue* Clips() const { return clips_.get(); }
  // The catalogue's clip of that name, for callers that time by its length.
  [[nodiscard]] std::optional<engine::AudioClip> FindClip(const std::string& name) const;
  [[nodiscard]] const std::string& CurrentMusic() const { return currentMusic_; }

 private:
  engine::Device* device_;
  std::shared_ptr<const engine::AudioClipCatalogue> clips_;
  // A source on an object of its own that survives scene loads.
  engine::AudioSource& PersistentSource(const char* name);

  engine::Handle<engine::AudioSource> musicSource_;
  engine::Handle<engine::AudioSource> soundSource_;
  std::string currentMusic_;
  float musicVolume_ = 1.0f;
};

}  // namespace tavro::game
