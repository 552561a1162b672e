/*
 * Turns a sound name into a catalogue clip and plays it on one of two sources, each created when
 * first needed. A request is logged before the lookup, so a name without a clip still leaves its
 * event but makes no sound.
 */
#include "game/match/sound_table.h"

#include <nlohmann/json.hpp>

#include "game/match/match_event_log.h"
#include "platform/engine/audio/audio_clip.h"
#include "platform/engine/audio/audio_source.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"

namespace tavro::game {

SoundTable::SoundTable(engine::Device& device, std::shared_ptr<const engine::AudioClipCatalogue> clips)
    : device_(&device), clips_(std::move(clips)) {}

SoundTable& SoundTable::Of(engine::Device& device) { return device.FindOrEmplace<SoundTable>(device); }

// Replaces the whole table, not just its clips: the new one starts with no current music and a
// music volume of 1.
SoundTable& SoundTable::Install(engine::Device& device, std::shared_ptr<const engine::AudioClipCatalogue> clips) {
  device.Remove<SoundTable>();
  return device.Emplace<SoundTable>(device, std::move(clips));
}

void SoundTable::PlayMusic(const std::string& name, float pitch, bool loop) {
  // Asking again for the current music changes nothing, even with another pitch or loop. The name
  // is stored before the lookup, so music without a clip becomes current while the source keeps
  // what it had.
  if (name == currentMusic_) return;
  currentMusic_ = name;
  LogMatchEvent("music", {{"name", name}});
  const auto clip = FindClip(name);
  if (!clip) return;
  if (!musicSource_) {
    musicSource_ = &PersistentSource("Music");
    // Brings in a volume that was set before the source existed.
    musicSource_->SetVolume(musicVolume_);
  }
  musicSource_->SetLoop(loop);
  musicSource_->SetPitch(pitch);
  musicSource_->SetClip(*clip);
  musicSource_->Play();
}

void SoundTable::PlaySound(const std::string& name, float volume, float pitch) {
  LogMatchEvent("sound", {{"name", name}});
  const auto clip = FindClip(name);
  if (!clip) return;
  if (!soundSource_) soundSource_ = &PersistentSource("Sounds");
  soundSource_->SetPitch(pitch);
  soundSource_->PlayOneShot(*clip, volume);
}

void SoundTable::SetMusicVolume(float volume) {
  musicVolume_ = volume;
  if (musicSource_) musicSource_->SetVolume(volume);
}

std::optional<engine::AudioClip> SoundTable::FindClip(const std::string& name) const {
  return clips_ != nullptr ? clips_->Find(name) : std::nullopt;
}

engine::AudioSource& SoundTable::PersistentSource(const char* name) {
  engine::GameObject& holder = device_->CreateObject(name);
  device_->DontDestroyOnLoad(holder);
  return holder.AddComponent<engine::AudioSource>();
}

}  // namespace tavro::game
