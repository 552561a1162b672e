#pragma once

#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace tavro::engine {

class GameObject;

enum class Space { Self, World };

// Position, rotation and scale of a GameObject relative to its parent.
// Conventions: y up, z forward, x right, left-handed; angles in degrees with
// Euler angles applied z, then x, then y. World values are composed from the
// parents on each read, so they are always current.
class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  [[nodiscard]] GameObject& gameObject() const { return *owner_; }
  [[nodiscard]] Transform* parent() const;

  [[nodiscard]] glm::vec3 localPosition() const { return localPosition_; }
  void SetLocalPosition(const glm::vec3& position) {
    localPosition_ = position;
    Touch();
  }
  [[nodiscard]] glm::quat localRotation() const { return localRotation_; }
  void SetLocalRotation(const glm::quat& rotation);
  [[nodiscard]] glm::vec3 localScale() const { return localScale_; }
  void SetLocalScale(const glm::vec3& scale) {
    localScale_ = scale;
    Touch();
  }
  [[nodiscard]] glm::vec3 localEulerAngles() const;
  void SetLocalEulerAngles(const glm::vec3& degrees);

  [[nodiscard]] glm::vec3 position() const;
  void SetPosition(const glm::vec3& position);
  [[nodiscard]] glm::quat rotation() const;
  void SetRotation(const glm::quat& rotation);
  [[nodiscard]] glm::vec3 eulerAngles() const;
  void SetEulerAngles(const glm::vec3& degrees);
  // World scale, exact without rotated non-uniform parents (as in the engine we mimic).
  [[nodiscard]] glm::vec3 lossyScale() const;
  void SetPositionAndRotation(const glm::vec3& position, const glm::quat& rotation);

  [[nodiscard]] glm::vec3 forward() const;
  [[nodiscard]] glm::vec3 right() const;
  [[nodiscard]] glm::vec3 up() const;
  // Turn so that forward is `direction` (world); a zero direction changes nothing.
  void SetForward(const glm::vec3& direction);

  [[nodiscard]] glm::mat4 localToWorldMatrix() const;
  [[nodiscard]] glm::mat4 worldToLocalMatrix() const;
  [[nodiscard]] glm::vec3 TransformPoint(const glm::vec3& localPoint) const;
  [[nodiscard]] glm::vec3 InverseTransformPoint(const glm::vec3& worldPoint) const;
  [[nodiscard]] glm::vec3 TransformDirection(const glm::vec3& localDirection) const;
  [[nodiscard]] glm::vec3 InverseTransformDirection(const glm::vec3& worldDirection) const;

  // Rotate so that forward points at the target and up is as close to `worldUp` as possible.
  void LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp = glm::vec3(0, 1, 0));
  void LookAt(const Transform& target, const glm::vec3& worldUp = glm::vec3(0, 1, 0));
  void Translate(const glm::vec3& offset, Space relativeTo = Space::Self);
  void Rotate(const glm::vec3& eulerDegrees, Space relativeTo = Space::Self);

  // Grows whenever the world placement may have changed: a change of this
  // transform or of any parent, or a new parent. Equal readings mean the
  // world position, rotation and scale are the same as at the earlier one.
  [[nodiscard]] std::uint64_t WorldRevision() const;

 private:
  friend class GameObject;
  // Marks a local change with a number above every earlier one.
  void Touch();

  GameObject* owner_;
  std::uint64_t revision_ = 0;
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale_{1.0f};
};

}  // namespace tavro::engine
