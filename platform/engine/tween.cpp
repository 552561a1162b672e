/*
 * Animates values over time: the factory methods fill in a Tween, Add gives it an id and queues
 * it, and Update moves it on by one frame. A frame waits out the delay, lets Begin capture the
 * start pose, has Apply write the eased value to the callback or the Transform, and ends in
 * Complete once the duration is used up. Callbacks may start or kill tweens in the middle of this,
 * so during an update tweens are only flagged dead and new ones wait in a second vector.
 */
#include "platform/engine/tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace tavro::engine {
namespace {

// Scaled by the duration but never below this value: a 0.5 s tween arrives at 0.49999 s, a 10 s
// tween at 9.9999 s.
constexpr float kTweenArrivalSlack = 1e-5f;

}  // namespace

float ApplyEase(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2.0f - t);
    // Two parabolas that meet at the middle: t = 0.5 gives 0.5 from either branch.
    case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
      const float u = 1.0f - t;
      return 1.0f - u * u * u;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4.0f * t * t * t;
      const float u = 1.0f - t;
      return 1.0f - 4.0f * u * u * u;
    }
    case Ease::InOutSine: return 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * t);
    case Ease::OutBack: {
      constexpr float kOvershoot = 1.70158f;
      const float u = t - 1.0f;
      // Rises above 1 before settling, about 1.088 at t = 0.5, so the animated value passes its
      // target and comes back.
      return 1.0f + (kOvershoot + 1.0f) * u * u * u + kOvershoot * u * u;
    }
  }
  return t;
}

TweenId Tweens::Float(float from, float to, float duration, std::function<void(float)> apply, TweenOptions options) {
  Tween tween;
  tween.kind = Kind::Float;
  tween.from.x = from;
  tween.to.x = to;
  tween.duration = duration;
  tween.applyFloat = std::move(apply);
  return Add(std::move(tween), options);
}

TweenId Tweens::Colour(const glm::vec4& from, const glm::vec4& to, float duration,
                       std::function<void(const glm::vec4&)> apply, TweenOptions options) {
  Tween tween;
  tween.kind = Kind::Colour;
  tween.from = from;
  tween.to = to;
  tween.duration = duration;
  tween.applyColour = std::move(apply);
  return Add(std::move(tween), options);
}

TweenId Tweens::Move(GameObject& object, const glm::vec3& to, float duration, TweenOptions options, bool local) {
  Tween tween;
  tween.kind = local ? Kind::MoveLocal : Kind::Move;
  tween.to = glm::vec4(to, 0.0f);
  tween.duration = duration;
  // Replaces any target the caller put in the options. The start position stays unset here because
  // Begin reads it after the delay.
  options.target = &object;
  return Add(std::move(tween), options);
}

TweenId Tweens::Rotate(GameObject& object, const glm::quat& to, float duration, TweenOptions options, bool local) {
  Tween tween;
  tween.kind = local ? Kind::RotateLocal : Kind::Rotate;
  // The interpolation in Apply expects unit quaternions.
  tween.rotationTo = glm::normalize(to);
  tween.duration = duration;
  options.target = &object;
  return Add(std::move(tween), options);
}

TweenId Tweens::Shake(GameObject& object, float duration, const glm::vec3& strength, TweenOptions options) {
  Tween tween;
  tween.kind = Kind::Shake;
  tween.to = glm::vec4(strength, 0.0f);
  tween.duration = duration;
  options.target = &object;
  return Add(std::move(tween), options);
}

TweenId Tweens::ShakeRotation(GameObject& object, float duration, const glm::vec3& strength, int vibrato,
                              float randomness, TweenOptions options) {
  Tween tween;
  tween.kind = Kind::ShakeRotation;
  tween.to = glm::vec4(strength, 0.0f);
  tween.duration = duration;
  tween.vibrato = std::max(1, vibrato);
  tween.randomness = std::clamp(randomness, 0.0f, 180.0f);
  options.target = &object;
  return Add(std::move(tween), options);
}

TweenId Tweens::Add(Tween tween, TweenOptions& options) {
  // Counts up before use, so the first id is 1 and 0 never names a queued tween.
  tween.id = ++lastId_;
  tween.ease = options.ease;
  tween.delay = std::max(0.0f, options.delay);
  tween.duration = std::max(0.0f, tween.duration);
  tween.onComplete = std::move(options.onComplete);
  if (options.target != nullptr) {
    tween.target = Handle<GameObject>(options.target);
    tween.hasTarget = true;
  }
  // Read before the tween is moved into its vector.
  const TweenId id = tween.id;
  (updating_ ? added_ : tweens_).push_back(std::move(tween));
  return id;
}

void Tweens::Begin(Tween& tween) {
  tween.started = true;
  GameObject* object = tween.target.Get();
  // Tweens without a target keep the start value they were created with.
  if (object == nullptr) return;
  Transform& transform = object->transform();
  switch (tween.kind) {
    case Kind::Move: tween.from = glm::vec4(transform.position(), 0.0f); break;
    case Kind::MoveLocal:
    case Kind::Shake: tween.from = glm::vec4(transform.localPosition(), 0.0f); break;
    case Kind::Rotate: tween.rotationFrom = transform.rotation(); break;
    case Kind::RotateLocal:
    case Kind::ShakeRotation: tween.rotationFrom = transform.localRotation(); break;
    case Kind::Float:
    case Kind::Colour: break;
  }
}

void Tweens::Apply(Tween& tween, float progress) {
  const bool shake = tween.kind == Kind::Shake || tween.kind == Kind::ShakeRotation;
  // Shakes ignore the ease, as their decay is worked out from the plain progress.
  const float eased = shake ? progress : ApplyEase(tween.ease, progress);
  const glm::vec4 value = tween.from + (tween.to - tween.from) * eased;
  switch (tween.kind) {
    case Kind::Float:
      if (tween.applyFloat) tween.applyFloat(value.x);
      return;
    case Kind::Colour:
      if (tween.applyColour) tween.applyColour(value);
      return;
    default: break;
  }
  GameObject* object = tween.target.Get();
  if (object == nullptr) return;
  Transform& transform = object->transform();
  switch (tween.kind) {
    case Kind::Move: transform.SetPosition(glm::vec3(value)); break;
    case Kind::MoveLocal: transform.SetLocalPosition(glm::vec3(value)); break;
    case Kind::Rotate: transform.SetRotation(glm::slerp(tween.rotationFrom, tween.rotationTo, eased)); break;
    case Kind::RotateLocal: transform.SetLocalRotation(glm::slerp(tween.rotationFrom, tween.rotationTo, eased)); break;
    case Kind::ShakeRotation: ApplyShakeRotation(tween, transform, progress); break;
    case Kind::Shake: {
      const glm::vec3 origin(tween.from);
      // The last step puts back the captured position and draws no random numbers.
      if (progress >= 1.0f) {
        transform.SetLocalPosition(origin);
        break;
      }
      const glm::vec3 jitter(RandomRange(*random_, -1.0f, 1.0f), RandomRange(*random_, -1.0f, 1.0f),
                             RandomRange(*random_, -1.0f, 1.0f));
      // The range shrinks linearly: strength 2 at progress 0.25 gives offsets of up to 1.5 on that
      // axis.
      transform.SetLocalPosition(origin + jitter * glm::vec3(tween.to) * (1.0f - progress));
      break;
    }
    case Kind::Float:
    case Kind::Colour: break;
  }
}

void Tweens::ApplyShakeRotation(Tween& tween, Transform& transform, float progress) {
  if (progress >= 1.0f) {
    transform.SetLocalRotation(tween.rotationFrom);
    return;
  }
  // Swings evenly spaced over the duration, each from the last swing's end to
  // a new random end whose size decays with the progress.
  const int swings = std::max(1, static_cast<int>(std::lround(static_cast<float>(tween.vibrato) * tween.duration)));
  // With 5 swings, progress 0.5 gives 2.5 and so swing 2. The minimum keeps a product that rounds
  // up to 5 on the last swing.
  const int swing = std::min(swings - 1, static_cast<int>(progress * static_cast<float>(swings)));
  // A long frame can skip swings, so each one in between is still generated to keep the chain of
  // ends and the alternating sign intact. The index starts at -1, which makes the first swing
  // leave from zero.
  while (tween.swing < swing) {
    ++tween.swing;
    tween.swingFrom = tween.swingTo;
    const float sign = tween.swing % 2 == 0 ? 1.0f : -1.0f;
    // With 5 swings the ends shrink by 0.8, 0.6, 0.4, 0.2 and 0, so the last swing leads back to
    // the starting rotation.
    const float decay = 1.0f - static_cast<float>(tween.swing + 1) / static_cast<float>(swings);
    glm::vec3 direction;
    for (int axis = 0; axis < 3; ++axis) {
      const float turn =
          RandomRange(shakeRandom_, -tween.randomness, tween.randomness) * std::numbers::pi_v<float> / 180.0f;
      // Without randomness this is exactly the sign. The sum can reach about 1.41, which the clamp
      // below cuts back to the strength.
      direction[axis] = sign * std::cos(turn) + std::sin(turn);
    }
    tween.swingTo = glm::clamp(direction, -1.0f, 1.0f) * glm::vec3(tween.to) * decay;
  }
  const float within = progress * static_cast<float>(swings) - static_cast<float>(swing);
  const glm::vec3 degrees = tween.swingFrom + (tween.swingTo - tween.swingFrom) * std::clamp(within, 0.0f, 1.0f);
  // Multiplied on the right, so the swing turns about the object's own starting axes.
  transform.SetLocalRotation(tween.rotationFrom * Euler(degrees));
}

void Tweens::Complete(Tween& tween) {
  // Flagged dead and emptied before the call, so a callback that kills this same tween finds
  // nothing left to complete.
  tween.dead = true;
  std::function<void()> done = std::move(tween.onComplete);
  tween.onComplete = nullptr;
  if (done) done();
}

void Tweens::Update(float dt) {
  if (tweens_.empty() && added_.empty()) return;
  updating_ = true;
  // A destructor does the clean-up so that it also runs when a callback throws. Tweens added
  // during the update join here and first advance on the next one.
  struct Finish {
    Tweens* self;
    ~Finish() {
      self->updating_ = false;
      std::erase_if(self->tweens_, [](const Tween& t) { return t.dead; });
      for (Tween& t : self->added_) {
        if (!t.dead) self->tweens_.push_back(std::move(t));
      }
      self->added_.clear();
    }
  } finish{this};

  // tweens_ does not grow during the loop (new ones go to added_), so the
  // reference stays valid through callbacks.
  for (std::size_t i = 0; i < tweens_.size(); ++i) {
    Tween& tween = tweens_[i];
    if (tween.dead) continue;
    // Tells a destroyed target from a tween that never had one.
    if (tween.hasTarget && !tween.target) {
      tween.dead = true;
      continue;
    }
    float step = dt;
    if (tween.delay > 0.0f) {
      tween.delay -= dt;
      if (tween.delay > 0.0f) continue;
      // Time left over after the delay counts towards the animation: a delay of 0.04 s and a frame
      // of 0.1 s give a step of 0.06 s.
      step = -tween.delay;
      tween.delay = 0.0f;
    }
    if (!tween.started) Begin(tween);
    tween.elapsed += step;
    // A sum of frame durations that falls short of the duration by rounding
    // alone (60 x 1/60 as floats) counts as arrived.
    const bool arrived = tween.elapsed >= tween.duration - kTweenArrivalSlack * std::max(1.0f, tween.duration);
    // A zero duration is caught first, which avoids dividing by it and finishes the tween in its
    // first step.
    const float progress = tween.duration <= 0.0f || arrived ? 1.0f : std::min(1.0f, tween.elapsed / tween.duration);
    Apply(tween, progress);
    if (tween.dead) continue;  // killed by its own apply
    if (progress >= 1.0f) Complete(tween);
  }
}

void Tweens::KillWhere(const std::function<bool(const Tween&)>& matches, bool complete) {
  // Tweens to complete move out first: their callbacks may add tweens, which
  // must not move the storage of a tween that is being applied.
  std::vector<Tween> finishing;
  for (std::vector<Tween>* list : {&tweens_, &added_}) {
    for (Tween& tween : *list) {
      if (tween.dead || !matches(tween)) continue;
      // The flag is set after the move, so the copy in the list stays alive while the entry left
      // behind is dead. Kill and IsActive no longer find the tween from here on.
      if (complete) finishing.push_back(std::move(tween));
      tween.dead = true;
    }
  }
  // Outside an update added_ is empty, so only this vector needs sweeping.
  if (!updating_) std::erase_if(tweens_, [](const Tween& t) { return t.dead; });
  for (Tween& tween : finishing) {
    // A tween still in its delay has no start pose yet; without this a shake would end at the zero
    // position instead of where the object is.
    if (!tween.started) Begin(tween);
    Apply(tween, 1.0f);
    Complete(tween);
  }
}

void Tweens::Kill(const GameObject& target, bool complete) {
  // Also matches Float and Colour tweens that were given this object in their options.
  KillWhere([&](const Tween& t) { return t.hasTarget && t.target.Get() == &target; }, complete);
}

void Tweens::Kill(TweenId id, bool complete) {
  KillWhere([&](const Tween& t) { return t.id == id; }, complete);
}

bool Tweens::IsActive(TweenId id) const {
  const auto matches = [id](const Tween& t) { return t.id == id && !t.dead; };
  return std::any_of(tweens_.begin(), tweens_.end(), matches) || std::any_of(added_.begin(), added_.end(), matches);
}

std::size_t Tweens::active() const {
  std::size_t count = 0;
  // Dead entries can linger until the update ends, so the vector sizes would count too many.
  for (const Tween& tween : tweens_) count += tween.dead ? 0 : 1;
  for (const Tween& tween : added_) count += tween.dead ? 0 : 1;
  return count;
}

void Tweens::KillUntargeted() {
  for (Tween& tween : tweens_) tween.dead = tween.dead || !tween.hasTarget;
  for (Tween& tween : added_) tween.dead = tween.dead || !tween.hasTarget;
  if (!updating_) std::erase_if(tweens_, [](const Tween& t) { return t.dead; });
}

// Drops everything without running completions. During an update the entries are only flagged,
// because the loop still holds a reference into the vector.
void Tweens::Clear() {
  for (Tween& tween : tweens_) tween.dead = true;
  for (Tween& tween : added_) tween.dead = true;
  if (!updating_) tweens_.clear();
}

}  // namespace tavro::engine
