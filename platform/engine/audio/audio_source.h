#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "platform/engine/audio/audio_clip.h"
#include "platform/engine/component.h"

namespace tavro::engine {

// Plays clips. Headless it keeps what it plays in step with the device's
// clock and records every start in the device's AudioLog. A clip lasts its
// length divided by the pitch (in time unaffected by the time scale, as
// sound is); a looping main clip plays until stopped. Disabling the source or
// its object stops it.
class AudioSource : public Component {
 public:
  [[nodiscard]] const std::optional<AudioClip>& clip() const { return clip_; }
  // Takes effect at the next Play; the playing clip goes on.
  void SetClip(std::optional<AudioClip> clip) { clip_ = std::move(clip); }

  [[nodiscard]] float volume() const { return volume_; }
  void SetVolume(float volume);  // clamped to [0, 1]
  [[nodiscard]] float pitch() const { return pitch_; }
  void SetPitch(float pitch);  // clamped to [-3, 3]; 0 holds the sound
  [[nodiscard]] bool loop() const { return loop_; }
  // Switching looping off lets the clip finish its current round.
  void SetLoop(bool loop);
  [[nodiscard]] bool mute() const { return mute_; }
  void SetMute(bool mute) { mute_ = mute; }
  [[nodiscard]] bool playOnAwake() const { return playOnAwake_; }
  void SetPlayOnAwake(bool play) { playOnAwake_ = play; }

  // Starts the clip from the beginning (restarting it if it plays).
  // Nothing happens, with a warning in the log, without a clip or while the
  // source is not active and enabled.
  void Play();
  // Stops the clip and every one-shot.
  void Stop();
  // Holds the clip and the one-shots where they are; UnPause goes on.
  void Pause();
  void UnPause();
  // Plays `clip` once over whatever else plays, at volume × volumeScale.
  void PlayOneShot(const AudioClip& clip, float volumeScale = 1.0f);

  // The clip or a one-shot is sounding (not while paused).
  [[nodiscard]] bool isPlaying() const;
  [[nodiscard]] bool isPaused() const { return paused_; }
  // Seconds into the playing clip (within its length when looping); 0 when stopped.
  [[nodiscard]] float time() const;
  void SetTime(float seconds);

 private:
  // One clip in flight: where in it the sound was at clock time `anchor`.
  struct Voice {
    AudioClip clip;
    double position = 0.0;
    double anchor = 0.0;
  };

  void OnEnable() override;
  void OnDisable() override;

  [[nodiscard]] double Now() const;
  [[nodiscard]] double PositionOf(const Voice& voice) const;
  [[nodiscard]] bool Finished(const Voice& voice, bool looping) const;
  [[nodiscard]] bool CanPlay(const char* what) const;
  void Rebase();  // re-anchor every voice at now (before a pitch or pause change)
  void DropFinished();
  void Log(const AudioClip& clip, bool oneShot, float volumeScale);

  std::optional<AudioClip> clip_;
  std::optional<Voice> main_;
  std::vector<Voice> oneShots_;
  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  bool loop_ = false;
  bool mute_ = false;
  bool playOnAwake_ = false;
  bool paused_ = false;
};

}  // namespace tavro::engine
