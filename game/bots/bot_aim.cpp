#include "game/bots/bot_aim.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

namespace tavro::game {
namespace {

float Lerp(float weak, float strong, float skill) { return weak + (strong - weak) * skill; }

// How long an aim error holds before the hand corrects it.
constexpr float kErrorHoldSeconds = 0.4f;
// Seconds of tracking after which the error has shrunk to its floor.
constexpr float kSettleSeconds = 2.5f;
constexpr float kSettledShare = 0.35f;
// Share of the remaining turn taken each second (a smooth ease onto the target).
constexpr float kEaseRate = 12.0f;
// A body seen from afar still counts as on target within this many degrees.
constexpr float kMinTolerance = 0.6f;
constexpr float kTargetHalfWidth = 0.22f;

}  // namespace

BotAim::BotAim(float skill)
    : reaction_(Lerp(0.75f, 0.15f, std::clamp(skill, 0.0f, 1.0f))),
      errorDegrees_(Lerp(6.0f, 0.4f, std::clamp(skill, 0.0f, 1.0f))),
      turnSpeed_(Lerp(110.0f, 600.0f, std::clamp(skill, 0.0f, 1.0f))) {}

float BotAim::WrapDegrees(float degrees) {
  degrees = std::fmod(degrees + 180.0f, 360.0f);
  if (degrees < 0.0f) degrees += 360.0f;
  return degrees - 180.0f;
}

glm::vec2 BotAim::AnglesToward(const glm::vec3& from, const glm::vec3& to) {
  const glm::vec3 d = to - from;
  const float flat = std::sqrt(d.x * d.x + d.z * d.z);
  // y up, z forward: a yaw of 90 degrees faces +x; a positive pitch looks down.
  return {glm::degrees(std::atan2(d.x, d.z)), -glm::degrees(std::atan2(d.y, flat))};
}

void BotAim::Track(std::optional<glm::vec3> point, std::uint64_t target, float interval, std::mt19937& random) {
  walkYaw_.reset();
  if (!point) {
    point_.reset();
    target_ = 0;
    reactionLeft_ = 0.0f;
    return;
  }
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  if (!point_ || target != target_) {
    target_ = target;
    reactionLeft_ = reaction_ * (0.8f + 0.4f * (unit(random) * 0.5f + 0.5f));
    trackedFor_ = 0.0f;
    nextErrorIn_ = 0.0f;
  } else {
    reactionLeft_ = std::max(0.0f, reactionLeft_ - interval);
    if (reactionLeft_ <= 0.0f) trackedFor_ += interval;
  }
  point_ = point;
  nextErrorIn_ -= interval;
  if (nextErrorIn_ <= 0.0f) {
    nextErrorIn_ = kErrorHoldSeconds;
    const float settle = std::max(kSettledShare, 1.0f - trackedFor_ / kSettleSeconds);
    error_ = glm::vec2(unit(random), unit(random)) * errorDegrees_ * settle;
  }
}

void BotAim::LookAlong(const glm::vec2& walkDirection) {
  if (point_ || glm::length(walkDirection) < 1e-3f) return;
  walkYaw_ = glm::degrees(std::atan2(walkDirection.x, walkDirection.y));
}

std::optional<glm::vec2> BotAim::Wanted(const glm::vec3& eyes) const {
  if (point_) return AnglesToward(eyes, *point_) + error_;
  if (walkYaw_) return glm::vec2(*walkYaw_, 0.0f);
  return std::nullopt;
}

glm::vec2 BotAim::Turn(float yaw, float pitch, const glm::vec3& eyes, float dt) const {
  // Still taking in what it saw: the hand has not moved yet.
  if (Reacting()) return glm::vec2(0.0f);
  const std::optional<glm::vec2> wanted = Wanted(eyes);
  if (!wanted) return glm::vec2(0.0f);
  const glm::vec2 left(WrapDegrees(wanted->x - yaw), wanted->y - pitch);
  const float distance = glm::length(left);
  if (distance < 1e-3f) return glm::vec2(0.0f);
  const float eased = distance * std::min(1.0f, kEaseRate * dt);
  const float step = std::min({eased < 0.5f ? distance : eased, turnSpeed_ * dt, distance});
  return left * (step / distance);
}

bool BotAim::OnTarget(float yaw, float pitch, const glm::vec3& eyes) const {
  if (!point_ || Reacting()) return false;
  const std::optional<glm::vec2> wanted = Wanted(eyes);
  const float range = std::max(glm::distance(eyes, *point_), 0.5f);
  const float tolerance = std::max(kMinTolerance, glm::degrees(std::atan(kTargetHalfWidth / range)));
  return std::abs(WrapDegrees(wanted->x - yaw)) <= tolerance && std::abs(wanted->y - pitch) <= tolerance;
}

}  // namespace tavro::game
