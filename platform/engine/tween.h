#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/engine/handle.h"

namespace tavro::engine {

class GameObject;
class Transform;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InOutSine, OutBack };

// Eased progress for t in [0, 1].
[[nodiscard]] float ApplyEase(Ease ease, float t);

struct TweenOptions {
  Ease ease = Ease::OutQuad;
  float delay = 0.0f;                  // seconds before it starts moving
  std::function<void()> onComplete{};  // after the final value has been applied
  // The object the tween belongs to: the tween dies with it and Kill(target)
  // finds it. Object tweens (Move, Rotate, Shake) use their object.
  GameObject* target = nullptr;
};

using TweenId = std::uint64_t;

// Value animations over game time, advanced once a frame by the device. A
// tween whose target object is destroyed is dropped without completing;
// tweens without a target are dropped when a new scene is loaded.
class Tweens {
 public:
  explicit Tweens(std::mt19937& random) : random_(&random) {}

  TweenId Float(float from, float to, float duration, std::function<void(float)> apply, TweenOptions options = {});
  TweenId Colour(const glm::vec4& from, const glm::vec4& to, float duration,
                 std::function<void(const glm::vec4&)> apply, TweenOptions options = {});
  // To a world (or local) position, starting from wherever the object is when the tween starts.
  TweenId Move(GameObject& object, const glm::vec3& to, float duration, TweenOptions options = {}, bool local = false);
  // To a world (or, with `local`, parent-relative) rotation.
  TweenId Rotate(GameObject& object, const glm::quat& to, float duration, TweenOptions options = {},
                 bool local = false);
  // Shakes the local position by up to `strength` on each axis, decaying to
  // nothing; the object ends where it started.
  TweenId Shake(GameObject& object, float duration, const glm::vec3& strength, TweenOptions options = {});
  // Shakes the local rotation by up to `strength` degrees per axis: `vibrato`
  // swings a second, each turned away from the last by up to `randomness`
  // degrees (0 swings straight back and forth), decaying to nothing; the
  // object ends at the rotation it started from.
  TweenId ShakeRotation(GameObject& object, float duration, const glm::vec3& strength, int vibrato = 10,
                        float randomness = 90.0f, TweenOptions options = {});

  // Kills the tweens of `target`; with `complete` they jump to their end
  // value and run their completion first.
  void Kill(const GameObject& target, bool complete = false);
  void Kill(TweenId id, bool complete = false);
  [[nodiscard]] bool IsActive(TweenId id) const;
  [[nodiscard]] std::size_t active() const;

  void Update(float dt);
  // Drops every tween without a target (used on scene change).
  void KillUntargeted();
  void Clear();

 private:
  enum class Kind { Float, Colour, Move, MoveLocal, Rotate, RotateLocal, Shake, ShakeRotation };
  struct Tween {
    TweenId id = 0;
    Kind kind = Kind::Float;
    Handle<GameObject> target;
    bool hasTarget = false;
    bool started = false;
    bool dead = false;
    float duration = 0.0f;
    float delay = 0.0f;
    float elapsed = 0.0f;
    Ease ease = Ease::Linear;
    glm::vec4 from{0.0f};
    glm::vec4 to{0.0f};
    glm::quat rotationFrom{1, 0, 0, 0};
    glm::quat rotationTo{1, 0, 0, 0};
    std::function<void(float)> applyFloat;
    std::function<void(const glm::vec4&)> applyColour;
    std::function<void()> onComplete;
    // Rotation shakes: the swing under way and its two ends (degrees).
    int vibrato = 0;
    float randomness = 0.0f;
    int swing = -1;
    glm::vec3 swingFrom{0.0f};
    glm::vec3 swingTo{0.0f};
  };

  TweenId Add(Tween tween, TweenOptions& options);
  void Begin(Tween& tween);
  void Apply(Tween& tween, float progress);
  void Complete(Tween& tween);
  void ApplyShakeRotation(Tween& tween, Transform& transform, float progress);
  void KillWhere(const std::function<bool(const Tween&)>& matches, bool complete);

  std::mt19937* random_;
  // Rotation shakes draw from a stream of their own, so that the view's kick
  // leaves the device's shared random sequence as it was.
  std::mt19937 shakeRandom_{0x5eedU};
  std::vector<Tween> tweens_;
  std::vector<Tween> added_;  // made while updating; joined after the update
  bool updating_ = false;
  TweenId lastId_ = 0;
};

}  // namespace tavro::engine
