/*
 * Plays named clips by moving a time and a weight per clip; it poses nothing itself. Play,
 * CrossFade and Stop only set up the state of each clip through Start and Halt, and Update then
 * advances the enabled ones once a frame. Advance handles the fade first, then the time, then the
 * wrap mode. A clip that ends or fades out goes through Halt, which also rewinds it, so a stopped
 * clip begins from its start when played again.
 */
#include "platform/engine/animation/animation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"

namespace tavro::engine {

namespace {

// Frame durations are floats; sums of them miss round numbers by this much.
constexpr double kFrameSumTolerance = 1e-6;

}  // namespace

// A clip of length 0 reports 0 instead of dividing by zero.
float AnimationState::normalizedTime() const { return length() > 0.0f ? static_cast<float>(time_ / length()) : 0.0f; }

void AnimationState::SetNormalizedTime(float normalized) { time_ = static_cast<double>(normalized) * length(); }

void Animation::AddClip(AnimationClip clip) {
  for (auto& state : states_) {
    if (state->name() == clip.name) {
      // Replacing destroys the old state, so references obtained from State() for this name become
      // invalid. The constructor is private to this friend class, which is why make_unique can't
      // be used.
      state = std::unique_ptr<AnimationState>(new AnimationState(std::move(clip)));
      return;
    }
  }
  states_.push_back(std::unique_ptr<AnimationState>(new AnimationState(std::move(clip))));
}

AnimationState* Animation::Find(std::string_view name) const {
  for (const auto& state : states_) {
    if (state->name() == name) return state.get();
  }
  return nullptr;
}

bool Animation::HasClip(std::string_view name) const { return Find(name) != nullptr; }

AnimationState& Animation::State(std::string_view name) {
  if (AnimationState* state = Find(name)) return *state;
  ThrowUnknownClip(name);
}

const AnimationState& Animation::State(std::string_view name) const {
  if (const AnimationState* state = Find(name)) return *state;
  ThrowUnknownClip(name);
}

void Animation::ThrowUnknownClip(std::string_view name) const {
  throw std::out_of_range("animation on \"" + gameObject().name() + "\" has no clip \"" + std::string(name) + "\"");
}

void Animation::SetWrapMode(WrapMode mode) {
  for (auto& state : states_) state->SetWrapMode(mode);
}

void Animation::Start(AnimationState& state, float weight) {
  // Only a clip that was stopped is stamped with the current frame, which makes Update skip it
  // until the next one. Stamping a clip that is already running would cost it a frame of movement.
  if (!state.enabled_) state.playedFrame_ = device().clock().frameCount();
  state.enabled_ = true;
  state.weight_ = weight;
  state.fadeRate_ = 0.0f;
  state.fadeTarget_ = 1.0f;
}

void Animation::Halt(AnimationState& state) {
  state.enabled_ = false;
  state.time_ = 0.0;
  state.weight_ = 0.0f;
  state.fadeRate_ = 0.0f;
}

void Animation::Play(std::string_view name) {
  // Looked up before anything is halted, so an unknown name throws and leaves the current playback
  // as it was.
  AnimationState& target = State(name);
  for (auto& state : states_) {
    if (state.get() != &target) Halt(*state);
  }
  Start(target, 1.0f);
}

void Animation::Play() {
  if (defaultClip_.empty()) {
    throw std::out_of_range("animation on \"" + gameObject().name() + "\" has no default clip");
  }
  Play(defaultClip_);
}

void Animation::CrossFade(std::string_view name, float fadeLength) {
  AnimationState& target = State(name);
  if (fadeLength <= 0.0f) {
    Play(name);
    return;
  }
  // Weight per second for a full fade: a fadeLength of 0.5 gives 2, so a frame of 0.1 s moves the
  // weight by 0.2. A clip already at half weight therefore finishes in half the time.
  const float rate = 1.0f / fadeLength;
  // A clip still fading out is picked up at its present weight, so it does not jump to 0.
  const float startWeight = target.enabled_ ? target.weight_ : 0.0f;
  Start(target, startWeight);
  target.fadeTarget_ = 1.0f;
  target.fadeRate_ = rate;
  for (auto& state : states_) {
    if (state.get() == &target || !state->enabled_) continue;
    state->fadeTarget_ = 0.0f;
    state->fadeRate_ = rate;
  }
}

void Animation::Stop() {
  for (auto& state : states_) Halt(*state);
}

void Animation::Stop(std::string_view name) { Halt(State(name)); }

void Animation::Rewind() {
  for (auto& state : states_) state->time_ = 0.0;
}

void Animation::Rewind(std::string_view name) { State(name).time_ = 0.0; }

bool Animation::IsPlaying(std::string_view name) const { return State(name).enabled_; }

bool Animation::isPlaying() const {
  return std::any_of(states_.begin(), states_.end(), [](const auto& state) { return state->enabled_; });
}

void Animation::OnEnable() {
  // A default name without a clip is passed over here, whereas Play() would throw.
  if (playAutomatically_ && !defaultClip_.empty() && HasClip(defaultClip_)) Play(defaultClip_);
}

void Animation::Advance(AnimationState& state, float dt) {
  if (state.fadeRate_ > 0.0f) {
    const float step = state.fadeRate_ * dt;
    if (state.weight_ < state.fadeTarget_) {
      state.weight_ = std::min(state.weight_ + step, state.fadeTarget_);
    } else {
      state.weight_ = std::max(state.weight_ - step, state.fadeTarget_);
    }
    if (std::fabs(state.weight_ - state.fadeTarget_) <= kFrameSumTolerance) {
      state.weight_ = state.fadeTarget_;
      state.fadeRate_ = 0.0f;
    }
    // Returns at once, since adding time after Halt would leave the stopped clip off its start.
    if (state.weight_ <= 0.0f && state.fadeTarget_ <= 0.0f) {
      Halt(state);
      return;
    }
  }

  state.time_ += static_cast<double>(dt) * state.speed_;
  const double length = state.length();
  switch (state.wrapMode()) {
    case WrapMode::Once:
      // The end depends on direction: playing backwards ends at 0, so such a clip needs its time
      // set first or it halts on its first step.
      if ((state.speed_ >= 0.0f && state.time_ >= length - kFrameSumTolerance) ||
          (state.speed_ < 0.0f && state.time_ <= kFrameSumTolerance)) {
        Halt(state);
      }
      break;
    case WrapMode::Loop:
      if (length > 0.0) {
        // fmod keeps the sign, so backwards play needs the extra length: with length 1, 1.25
        // becomes 0.25 and -0.25 becomes 0.75. A time within the tolerance of the end counts as a
        // finished round and becomes 0.
        state.time_ = std::fmod(state.time_, length);
        if (state.time_ < 0.0) state.time_ += length;
        if (length - state.time_ <= kFrameSumTolerance) state.time_ = 0.0;
      } else {
        state.time_ = 0.0;
      }
      break;
    case WrapMode::ClampForever: state.time_ = std::clamp(state.time_, 0.0, length); break;
  }
}

void Animation::Update() {
  const float dt = device().clock().deltaTime();
  const std::int64_t frame = device().clock().frameCount();
  for (auto& state : states_) {
    if (state->enabled_ && state->playedFrame_ != frame) Advance(*state, dt);
  }
}

}  // namespace tavro::engine
