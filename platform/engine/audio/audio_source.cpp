/*
 * Works out what is playing from clock arithmetic. Each voice holds a position and the unscaled
 * time at which it was taken, and PositionOf adds the time passed since, multiplied by the pitch.
 * A change of pitch or a pause must therefore store the current positions through Rebase first. No
 * timer removes ended voices: queries test them with Finished, and PlayOneShot drops them.
 */
#include "platform/engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "platform/engine/audio/audio_log.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"

namespace tavro::engine {

void AudioSource::SetVolume(float volume) { volume_ = std::clamp(volume, 0.0f, 1.0f); }

void AudioSource::SetPitch(float pitch) {
  // Must precede the new pitch: 2 seconds played at pitch 1 would otherwise count as 4 after a
  // change to pitch 2.
  Rebase();
  pitch_ = std::clamp(pitch, -3.0f, 3.0f);
}

void AudioSource::SetLoop(bool loop) {
  if (loop_ && !loop && main_ && main_->clip.length > 0.0f) {
    Rebase();
    // A looping position grows past the length and is folded back here. At 7 seconds into a 3
    // second clip it becomes 1, leaving 2 to play at pitch 1; unfolded, the clip would count as
    // finished at once.
    main_->position = std::fmod(main_->position, static_cast<double>(main_->clip.length));
  }
  loop_ = loop;
}

double AudioSource::Now() const { return device().clock().unscaledTime(); }

double AudioSource::PositionOf(const Voice& voice) const {
  if (paused_) return voice.position;
  // Only the size of the pitch matters, so -2 advances as fast as 2 and also ends at the clip's
  // length.
  return voice.position + (Now() - voice.anchor) * std::fabs(pitch_);
}

bool AudioSource::Finished(const Voice& voice, bool looping) const {
  return !looping && PositionOf(voice) >= static_cast<double>(voice.clip.length) - kTimeEpsilon;
}

void AudioSource::Rebase() {
  const double now = Now();
  if (main_) {
    main_->position = PositionOf(*main_);
    main_->anchor = now;
  }
  for (Voice& voice : oneShots_) {
    voice.position = PositionOf(voice);
    voice.anchor = now;
  }
}

void AudioSource::DropFinished() {
  if (main_ && Finished(*main_, loop_)) main_.reset();
  std::erase_if(oneShots_, [this](const Voice& voice) { return Finished(voice, false); });
}

bool AudioSource::CanPlay(const char* what) const {
  if (isActiveAndEnabled()) return true;
  spdlog::warn("{}: cannot {} on a disabled audio source", gameObject().name(), what);
  return false;
}

void AudioSource::Log(const AudioClip& clip, bool oneShot, float volumeScale) {
  // The entry is stamped with time(), while voices run on unscaled time. Volume and mute are read
  // at the start; later changes do not alter the entry.
  AudioLog::Of(device()).Record(AudioPlay{device().clock().time(), gameObject().name(), clip.name, oneShot,
                                          mute_ ? 0.0f : volume_ * volumeScale});
}

void AudioSource::Play() {
  if (!clip_) {
    spdlog::warn("{}: Play without a clip", gameObject().name());
    return;
  }
  if (!CanPlay("play")) return;
  // Without this the new voice would be held at position 0. It also resumes any paused one-shots.
  if (paused_) UnPause();
  main_ = Voice{*clip_, 0.0, Now()};
  Log(*clip_, false, 1.0f);
}

void AudioSource::PlayOneShot(const AudioClip& clip, float volumeScale) {
  if (!CanPlay("play a one-shot")) return;
  DropFinished();
  // On a paused source the one-shot is logged now but stays at 0 until UnPause.
  oneShots_.push_back(Voice{clip, 0.0, Now()});
  Log(clip, true, std::max(volumeScale, 0.0f));
}

void AudioSource::Stop() {
  main_.reset();
  oneShots_.clear();
  paused_ = false;
}

void AudioSource::Pause() {
  if (paused_) return;
  // Must run before the flag is set, since PositionOf returns the stored position once paused.
  Rebase();
  paused_ = true;
}

void AudioSource::UnPause() {
  if (!paused_) return;
  paused_ = false;
  const double now = Now();
  // Moving the anchor to now leaves the paused time out of the position.
  if (main_) main_->anchor = now;
  for (Voice& voice : oneShots_) voice.anchor = now;
}

bool AudioSource::isPlaying() const {
  if (paused_) return false;
  if (main_ && !Finished(*main_, loop_)) return true;
  return std::any_of(oneShots_.begin(), oneShots_.end(), [this](const Voice& v) { return !Finished(v, false); });
}

float AudioSource::time() const {
  if (!main_ || Finished(*main_, loop_)) return 0.0f;
  const double position = PositionOf(*main_);
  const double length = main_->clip.length;
  if (loop_ && length > 0.0) return static_cast<float>(std::fmod(position, length));
  return static_cast<float>(std::min(position, length));
}

void AudioSource::SetTime(float seconds) {
  if (!main_) return;
  main_->position = std::clamp(static_cast<double>(seconds), 0.0, static_cast<double>(main_->clip.length));
  main_->anchor = Now();
}

void AudioSource::OnEnable() {
  if (playOnAwake_ && clip_) Play();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace tavro::engine
