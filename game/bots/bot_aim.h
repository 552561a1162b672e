#pragma once

#include <cstdint>
#include <optional>
#include <random>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace tavro::game {

// How a bot turns its view: toward a tracked point after a reaction time,
// at a limited turning speed, with an aim error that settles while it keeps
// tracking. The skill (0..1) sets all three: a weak bot is slow and wide.
class BotAim {
 public:
  explicit BotAim(float skill);

  // Once per decision: the point to look at (none: look ahead along the
  // walk) and who it belongs to, so that a new target costs a reaction.
  void Track(std::optional<glm::vec3> point, std::uint64_t target, float interval, std::mt19937& random);
  void LookAlong(const glm::vec2& walkDirection);

  // Every frame: the turn this frame, in degrees of yaw and pitch (pitch
  // positive looks down), from the view at `yaw`/`pitch` seen from `eyes`.
  [[nodiscard]] glm::vec2 Turn(float yaw, float pitch, const glm::vec3& eyes, float dt) const;

  // The view rests on where the bot believes the target is.
  [[nodiscard]] bool OnTarget(float yaw, float pitch, const glm::vec3& eyes) const;
  [[nodiscard]] bool Tracking() const { return point_.has_value(); }
  [[nodiscard]] bool Reacting() const { return reactionLeft_ > 0.0f; }

  // The yaw and pitch that look from `from` at `to`.
  [[nodiscard]] static glm::vec2 AnglesToward(const glm::vec3& from, const glm::vec3& to);
  [[nodiscard]] static float WrapDegrees(float degrees);

 private:
  [[nodiscard]] std::optional<glm::vec2> Wanted(const glm::vec3& eyes) const;

  float reaction_;
  float errorDegrees_;
  float turnSpeed_;
  std::optional<glm::vec3> point_;
  std::uint64_t target_ = 0;
  float reactionLeft_ = 0.0f;
  float trackedFor_ = 0.0f;
  float nextErrorIn_ = 0.0f;
  glm::vec2 error_{0.0f};
  std::optional<float> walkYaw_;
};

}  // namespace tavro::game
