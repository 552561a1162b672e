#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/component.h"

namespace tavro::engine {

// What a clip does at its end.
enum class WrapMode {
  Once,          // stops and rewinds
  Loop,          // starts over
  ClampForever,  // holds the last frame and keeps playing
};

struct AnimationClip {
  std::string name;
  float length = 0.0f;  // seconds at speed 1
  WrapMode wrapMode = WrapMode::Once;
};

// The playback state of one clip of an Animation.
class AnimationState {
 public:
  [[nodiscard]] const std::string& name() const { return clip_.name; }
  [[nodiscard]] float length() const { return clip_.length; }
  [[nodiscard]] WrapMode wrapMode() const { return clip_.wrapMode; }
  void SetWrapMode(WrapMode mode) { clip_.wrapMode = mode; }
  // Negative plays backwards.
  [[nodiscard]] float speed() const { return speed_; }
  void SetSpeed(float speed) { speed_ = speed; }
  [[nodiscard]] float time() const { return static_cast<float>(time_); }
  void SetTime(float seconds) { time_ = seconds; }
  [[nodiscard]] float normalizedTime() const;
  void SetNormalizedTime(float normalized);
  [[nodiscard]] float weight() const { return weight_; }
  // Playing (enabled) states are advanced each frame.
  [[nodiscard]] bool enabled() const { return enabled_; }

 private:
  friend class Animation;
  explicit AnimationState(AnimationClip clip) : clip_(std::move(clip)) {}

  AnimationClip clip_;
  float speed_ = 1.0f;
  double time_ = 0.0;  // double, so that many frames add up to a clip's length exactly
  float weight_ = 0.0f;
  float fadeTarget_ = 1.0f;
  float fadeRate_ = 0.0f;  // weight per second while fading; 0 when not fading
  std::int64_t playedFrame_ = -1;
  bool enabled_ = false;
};

// The legacy clip player: named clips with a length and a wrap mode, played
// one at a time (or cross-faded), advanced every frame while the component
// is enabled and its object active. A clip played during a frame starts
// moving with the next frame, so it lasts exactly its length / speed.
// Unknown clip names are refused with std::out_of_range.
class Animation : public Component {
 public:
  // Adds a clip, or replaces the clip of the same name (stopped).
  void AddClip(AnimationClip clip);
  [[nodiscard]] bool HasClip(std::string_view name) const;
  [[nodiscard]] std::size_t clipCount() const { return states_.size(); }
  [[nodiscard]] AnimationState& operator[](std::string_view name) { return State(name); }
  [[nodiscard]] AnimationState& State(std::string_view name);
  [[nodiscard]] const AnimationState& State(std::string_view name) const;

  // The default clip, played by Play() and, with playAutomatically, when enabled.
  [[nodiscard]] const std::string& clip() const { return defaultClip_; }
  void SetClip(std::string name) { defaultClip_ = std::move(name); }
  [[nodiscard]] bool playAutomatically() const { return playAutomatically_; }
  void SetPlayAutomatically(bool play) { playAutomatically_ = play; }
  // Sets the wrap mode of every clip.
  void SetWrapMode(WrapMode mode);

  // Plays the clip at full weight and stops every other one. A clip that is
  // already playing goes on from where it is (Rewind first to restart it).
  void Play(std::string_view name);
  void Play();
  // Fades the clip in and every other playing clip out over fadeLength
  // seconds; the faded-out ones stop when they reach weight 0.
  void CrossFade(std::string_view name, float fadeLength = 0.3f);
  // Stopping rewinds.
  void Stop();
  void Stop(std::string_view name);
  void Rewind();
  void Rewind(std::string_view name);

  [[nodiscard]] bool IsPlaying(std::string_view name) const;
  [[nodiscard]] bool isPlaying() const;

 private:
  void OnEnable() override;
  void Update() override;

  [[nodiscard]] AnimationState* Find(std::string_view name) const;
  [[noreturn]] void ThrowUnknownClip(std::string_view name) const;
  void Start(AnimationState& state, float weight);
  static void Halt(AnimationState& state);
  void Advance(AnimationState& state, float dt);

  std::vector<std::unique_ptr<AnimationState>> states_;  // stable addresses for callers' references
  std::string defaultClip_;
  bool playAutomatically_ = true;
};

}  // namespace tavro::engine
