#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/match/sound.h"
#include "platform/engine/event.h"

namespace tavro::engine {
class AudioSource;
class Device;
}  // namespace tavro::engine

namespace tavro::game {

class SoundTable;

// The device's sound table by name: `sounds` (interface sounds) and `music`
// (the launcher's "Main Menu" and "Shop Menu" and the match music), played
// through the device's SoundTable, which owns the sources. One per device,
// so it outlives scene changes; a name missing from its table plays nothing.
class AudioManager {
 public:
  std::vector<Sound> sounds;
  std::vector<Sound> music;
  float musicVolume = 0.15f;
  float soundsVolume = 0.5f;

  // Splits the SoundTable's clips into the two tables and starts at the
  // stored volumes; follows the settings' music volume from then on.
  explicit AudioManager(engine::Device& device);

  // The device's one live instance, made on first use.
  static AudioManager& instance(engine::Device& device);
  // Whether a clip of that name belongs in the music table.
  static bool IsMusicName(std::string_view name);

  void Play(const std::string& name);
  // Plays the sound's clip on the caller's source with its pitch and loop.
  void Play(const std::string& name, engine::AudioSource& source);
  void PlayMusic(const std::string& name);
  void SetVolume(float value);

  [[nodiscard]] const Sound* FindSound(std::string_view name) const;
  [[nodiscard]] const Sound* FindMusic(std::string_view name) const;

 private:
  SoundTable& table() const;

  engine::Device* device_;
  engine::Subscription musicVolumeChanged_;
};

}  // namespace tavro::game
