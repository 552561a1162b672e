/*
 * Sorts the device's clips into interface sounds and music by their names, then plays them by name
 * through the device's SoundTable or on a source the caller supplies. The two tables are filled in
 * the constructor, and every play call searches one of them first. Sounds carry their volume with
 * each play call, while the music volume is pushed to the SoundTable whenever it changes.
 */
#include "game/match/audio_manager.h"

#include <algorithm>
#include <array>

#include "game/account/settings.h"
#include "game/match/sound_table.h"
#include "platform/engine/audio/audio_source.h"
#include "platform/engine/device.h"

namespace tavro::game {

namespace {

// Linear search in which the first of two equal names wins. The result points into the vector, so
// it must not be kept across a change to that table.
const Sound* FindByName(const std::vector<Sound>& table, std::string_view name) {
  const auto it = std::find_if(table.begin(), table.end(), [name](const Sound& sound) { return sound.name == name; });
  return it != table.end() ? &*it : nullptr;
}

}  // namespace

AudioManager::AudioManager(engine::Device& device) : device_(&device) {
  // The Settings calls below take no device, so this scope makes the given one current for them.
  const engine::Device::Scope scope(device);
  // Without a catalogue both tables stay empty, and later lookups by name find nothing.
  if (const engine::AudioClipCatalogue* clips = table().Clips()) {
    for (const std::string& name : clips->Names()) {
      const bool isMusic = IsMusicName(name);
      (isMusic ? music : sounds).push_back(Sound{.name = name, .clip = clips->Find(name), .loop = isMusic});
    }
  }
  // SetVolume writes both volumes, so the stored sounds volume has to be read after it. With music
  // at 0.2 and sounds at 0.7, the reverse order would leave sounds at 0.2.
  SetVolume(Settings::GetMusicVolume());
  soundsVolume = Settings::GetSoundsVolume();
  musicVolumeChanged_ = Settings::OnMusicVolumeChanged().Subscribe([this](float value) { SetVolume(value); });
}

AudioManager& AudioManager::instance(engine::Device& device) { return device.FindOrEmplace<AudioManager>(device); }

// A name is music if it equals one of the four whole names or has one of the endings. The endings
// start with a space, so "Desert Play Round" matches but a bare "Play Round" does not.
bool AudioManager::IsMusicName(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kWhole{"Main Menu", "Shop Menu", "Wait Players", "Finish Round"};
  static constexpr std::array<std::string_view, 2> kEndings{" Start Round", " Play Round"};
  if (std::find(kWhole.begin(), kWhole.end(), name) != kWhole.end()) return true;
  return std::any_of(kEndings.begin(), kEndings.end(), [name](std::string_view end) { return name.ends_with(end); });
}

void AudioManager::Play(const std::string& name) {
  const Sound* sound = FindSound(name);
  if (sound == nullptr) return;
  table().PlaySound(sound->name, soundsVolume, sound->pitch);
}

void AudioManager::Play(const std::string& name, engine::AudioSource& source) {
  const Sound* sound = FindSound(name);
  // An entry whose clip is empty leaves the caller's source as it was, with its old clip and
  // settings.
  if (sound == nullptr || !sound->clip) return;
  source.SetClip(sound->clip);
  source.SetPitch(sound->pitch);
  source.SetLoop(sound->loop);
  source.SetVolume(soundsVolume);
  source.Play();
}

void AudioManager::PlayMusic(const std::string& name) {
  if (name.empty()) return;
  const Sound* entry = FindMusic(name);
  if (entry == nullptr) return;
  // No volume is passed, because SetVolume has already given it to the SoundTable.
  table().PlayMusic(entry->name, entry->pitch, entry->loop);
}

void AudioManager::SetVolume(float value) {
  musicVolume = value;
  soundsVolume = value;
  table().SetMusicVolume(value);
}

const Sound* AudioManager::FindSound(std::string_view name) const { return FindByName(sounds, name); }

const Sound* AudioManager::FindMusic(std::string_view name) const { return FindByName(music, name); }

SoundTable& AudioManager::table() const { return SoundTable::Of(*device_); }

}  // namespace tavro::game
