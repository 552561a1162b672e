/*
 * Works out world-space values from local position, rotation and scale by walking up the parent
 * chain on each call. World setters go the other way: they convert the value into the parent's
 * space, store it as local and stamp a new revision through Touch. Callers can compare
 * WorldRevision results to notice that an object or one of its ancestors was changed by a setter.
 */
#include "platform/engine/transform.h"

#include <algorithm>
#include <atomic>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace tavro::engine {
namespace {

// Shared by every device's transforms: only order matters, never the value.
std::atomic<std::uint64_t> lastRevision{0};

}  // namespace

// fetch_add returns the old value, hence the + 1. Each stamp is larger than those handed out
// before, and relaxed order is enough because no other data is published through the counter.
void Transform::Touch() { revision_ = lastRevision.fetch_add(1, std::memory_order_relaxed) + 1; }

std::uint64_t Transform::WorldRevision() const {
  // Moving a parent stamps only the parent, so the newest stamp on the chain is what counts: own 5
  // and parent 9 give 9.
  std::uint64_t newest = revision_;
  for (const Transform* up = parent(); up != nullptr; up = up->parent()) newest = std::max(newest, up->revision_);
  return newest;
}

Transform* Transform::parent() const {
  GameObject* parentObject = owner_->parent();
  return parentObject != nullptr ? &parentObject->transform() : nullptr;
}

void Transform::SetLocalRotation(const glm::quat& rotation) {
  localRotation_ = glm::normalize(rotation);
  Touch();
}

glm::vec3 Transform::localEulerAngles() const { return EulerAngles(localRotation_); }
void Transform::SetLocalEulerAngles(const glm::vec3& degrees) {
  localRotation_ = Euler(degrees);
  Touch();
}

glm::vec3 Transform::position() const {
  const Transform* up = parent();
  return up != nullptr ? up->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(const glm::vec3& position) {
  const Transform* up = parent();
  // Under an unrotated parent at x = 10 with scale 2, world x = 14 is stored as local x = 2.
  localPosition_ = up != nullptr ? up->InverseTransformPoint(position) : position;
  Touch();
}

glm::quat Transform::rotation() const {
  const Transform* up = parent();
  // Normalized at each level so that rounding errors do not build up along the chain.
  return up != nullptr ? glm::normalize(up->rotation() * localRotation_) : localRotation_;
}

void Transform::SetRotation(const glm::quat& rotation) {
  const Transform* up = parent();
  const glm::quat world = glm::normalize(rotation);
  // Cancels the parent's turn first, so that rotation(), which multiplies the parent's back in,
  // returns the requested one.
  localRotation_ = up != nullptr ? glm::normalize(glm::inverse(up->rotation()) * world) : world;
  Touch();
}

glm::vec3 Transform::eulerAngles() const { return EulerAngles(rotation()); }
void Transform::SetEulerAngles(const glm::vec3& degrees) { SetRotation(Euler(degrees)); }

// Multiplies scales axis by axis and ignores rotations, so it is only approximate when a rotated
// child sits under an unevenly scaled parent.
glm::vec3 Transform::lossyScale() const {
  const Transform* up = parent();
  return up != nullptr ? up->lossyScale() * localScale_ : localScale_;
}

void Transform::SetPositionAndRotation(const glm::vec3& position, const glm::quat& rotation) {
  SetPosition(position);
  SetRotation(rotation);
}

glm::vec3 Transform::forward() const { return rotation() * kForward; }
glm::vec3 Transform::right() const { return rotation() * kRight; }
glm::vec3 Transform::up() const { return rotation() * kUp; }

void Transform::SetForward(const glm::vec3& direction) {
  // A direction this short gives no usable heading; the rotation and the revision stay unchanged.
  if (glm::length(direction) < 1e-6f) return;
  SetRotation(LookRotation(direction, kUp));
}

glm::mat4 Transform::localToWorldMatrix() const {
  // The rightmost factor acts first: a point is scaled, then rotated, then moved.
  glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_);
  local = glm::scale(local, localScale_);
  const Transform* up = parent();
  return up != nullptr ? up->localToWorldMatrix() * local : local;
}

// Needs a nonzero scale on each axis all the way up the chain, since the matrix has no inverse
// otherwise.
glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

glm::vec3 Transform::TransformPoint(const glm::vec3& localPoint) const {
  // Scale, rotate and move into the parent's space, level by level: the same
  // as the world matrix, without building 4x4 matrices on every call.
  const glm::vec3 inParent = localPosition_ + localRotation_ * (localScale_ * localPoint);
  const Transform* up = parent();
  return up != nullptr ? up->TransformPoint(inParent) : inParent;
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& worldPoint) const {
  // The w of 1 makes the matrix's translation apply to the point.
  return glm::vec3(worldToLocalMatrix() * glm::vec4(worldPoint, 1.0f));
}

// Only rotation applies, so the vector keeps its length whatever the scale.
glm::vec3 Transform::TransformDirection(const glm::vec3& localDirection) const { return rotation() * localDirection; }

glm::vec3 Transform::InverseTransformDirection(const glm::vec3& worldDirection) const {
  return glm::inverse(rotation()) * worldDirection;
}

void Transform::LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp) {
  const glm::vec3 direction = worldTarget - position();
  if (glm::length(direction) < 1e-6f) return;
  SetRotation(LookRotation(direction, worldUp));
}

void Transform::LookAt(const Transform& target, const glm::vec3& worldUp) { LookAt(target.position(), worldUp); }

void Transform::Translate(const glm::vec3& offset, Space relativeTo) {
  // A Self offset is turned but not scaled: (0, 0, 2) moves the object 2 world units along its
  // forward axis even at scale 3.
  SetPosition(position() + (relativeTo == Space::Self ? TransformDirection(offset) : offset));
}

void Transform::Rotate(const glm::vec3& eulerDegrees, Space relativeTo) {
  const glm::quat turn = Euler(eulerDegrees);
  if (relativeTo == Space::Self) {
    // Multiplying on the right turns about the object's own axes; the branch below multiplies on
    // the left, which turns about the world axes.
    SetLocalRotation(localRotation_ * turn);
  } else {
    SetRotation(turn * rotation());
  }
}

}  // namespace tavro::engine
