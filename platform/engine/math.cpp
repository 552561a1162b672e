/*
 * Implements rotation, interpolation, angle and random helpers on top of GLM, taking and returning
 * degrees where GLM works in radians. Degenerate input such as a zero-length vector gets a defined
 * result, usually identity or zero, instead of a division by zero. Cosines and sines are clamped
 * before the inverse functions, since rounding could push them slightly past 1 and yield NaN.
 */
#include "platform/engine/math.h"

#include <algorithm>
#include <cmath>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/geometric.hpp>
#include <glm/gtx/quaternion.hpp>
#include <glm/mat3x3.hpp>

namespace tavro::engine {

namespace {

// Maps -90 to 270 and 725 to 5. The last test is needed because adding 360 to a tiny negative
// value can round to exactly 360, which lies outside the range.
float WrapDegrees(float degrees) {
  float wrapped = std::fmod(degrees, 360.0f);
  if (wrapped < 0.0f) wrapped += 360.0f;
  if (wrapped >= 360.0f) wrapped = 0.0f;
  return wrapped;
}

}  // namespace

glm::quat Euler(float x, float y, float z) {
  const glm::quat qx = glm::angleAxis(glm::radians(x), glm::vec3(1, 0, 0));
  const glm::quat qy = glm::angleAxis(glm::radians(y), glm::vec3(0, 1, 0));
  const glm::quat qz = glm::angleAxis(glm::radians(z), glm::vec3(0, 0, 1));
  return qy * qx * qz;  // z first, then x, then y
}

glm::quat Euler(const glm::vec3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }

// Reads the angles back from the matrix: its third column is (sin y cos x, -sin x, cos y cos x),
// which gives x and y, and the second row entries of the other two columns, cos x sin z and cos x
// cos z, give z.
glm::vec3 EulerAngles(const glm::quat& rotation) {
  // R = Ry * Rx * Rz; glm matrices are indexed [column][row].
  const glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
  const float sinX = std::clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sinX);
  float y = 0.0f;
  float z = 0.0f;
  // Near x = ±90 degrees cos x vanishes and both atan2 calls would work on noise. Only a
  // combination of y and z is then recoverable, so Euler(90, 50, 20) reads back as about (90, 30,
  // 0), the same rotation.
  if (std::abs(sinX) < 0.9999995f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Looking straight up or down: y and z turn about the same axis; put it all in y.
    y = std::atan2(-m[0][2], m[0][0]);
  }
  return {WrapDegrees(glm::degrees(x)), WrapDegrees(glm::degrees(y)), WrapDegrees(glm::degrees(z))};
}

// Builds an orthonormal basis whose columns are the rotated right, up and forward axes; `up` only
// fixes the roll around forward.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
  const float length = glm::length(forward);
  if (length < 1e-6f) return glm::quat(1, 0, 0, 0);
  const glm::vec3 z = forward / length;
  glm::vec3 x = glm::cross(up, z);
  const float xLength = glm::length(x);
  // With `up` parallel to forward the cross product gives no sideways axis, so the shortest turn
  // from kForward is used.
  if (xLength < 1e-6f) return FromToRotation(kForward, z);
  x /= xLength;
  const glm::vec3 y = glm::cross(z, x);
  return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

glm::quat FromToRotation(const glm::vec3& from, const glm::vec3& to) {
  const float fromLength = glm::length(from);
  const float toLength = glm::length(to);
  if (fromLength < 1e-6f || toLength < 1e-6f) return glm::quat(1, 0, 0, 0);
  // glm::rotation expects unit vectors, hence the divisions.
  return glm::rotation(from / fromLength, to / toLength);
}

glm::quat AngleAxis(float degrees, const glm::vec3& axis) {
  const float length = glm::length(axis);
  if (length < 1e-6f) return glm::quat(1, 0, 0, 0);
  return glm::angleAxis(glm::radians(degrees), axis / length);
}

glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t) {
  return glm::normalize(glm::slerp(a, b, Clamp01(t)));
}

float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
glm::vec3 Lerp(const glm::vec3& a, const glm::vec3& b, float t) { return a + (b - a) * Clamp01(t); }
glm::vec4 Lerp(const glm::vec4& a, const glm::vec4& b, float t) { return a + (b - a) * Clamp01(t); }

float InverseLerp(float a, float b, float value) {
  // Avoids dividing by zero for an empty range. Reversed ranges work: InverseLerp(20, 10, 15) is
  // 0.5.
  if (a == b) return 0.0f;
  return Clamp01((value - a) / (b - a));
}

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

float MoveTowards(float current, float target, float maxDelta) {
  // Landing on the target here prevents overshoot: with a step of 3 towards 10, 0 becomes 3 and 9
  // becomes 10.
  if (std::abs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDistanceDelta) {
  const glm::vec3 delta = target - current;
  const float distance = glm::length(delta);
  // The zero test matters for a negative step, where the first comparison fails and the division
  // below would be by zero.
  if (distance <= maxDistanceDelta || distance == 0.0f) return target;
  return current + delta / distance * maxDistanceDelta;
}

float DeltaAngle(float current, float target) {
  // From 350 to 10 the difference -340 wraps to 20; from 10 to 350 it wraps to 340 and becomes
  // -20. An exact half turn stays +180.
  float delta = WrapDegrees(target - current);
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

float Angle(const glm::vec3& from, const glm::vec3& to) {
  const float denominator = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  if (denominator < 1e-15f) return 0.0f;
  const float cosine = std::clamp(glm::dot(from, to) / denominator, -1.0f, 1.0f);
  return glm::degrees(std::acos(cosine));
}

float Angle(const glm::quat& a, const glm::quat& b) {
  // q and -q are the same rotation, so the sign of the dot product is dropped. It is the cosine of
  // half the angle, hence the doubling below.
  const float dot = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
  // Rotations less than about 0.16 degrees apart count as equal, which hides rounding noise.
  return dot > 1.0f - 1e-6f ? 0.0f : glm::degrees(std::acos(dot) * 2.0f);
}

// Draws points in the enclosing cube until one falls in the sphere, which keeps the density even.
// About half are accepted, so the number of values taken from the generator varies.
glm::vec3 RandomInsideUnitSphere(std::mt19937& random) {
  for (;;) {
    const glm::vec3 p(RandomRange(random, -1.0f, 1.0f), RandomRange(random, -1.0f, 1.0f),
                      RandomRange(random, -1.0f, 1.0f));
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

float RandomValue(std::mt19937& random) {
  // Divides in double because a float cannot hold every 32-bit value; dividing by the maximum
  // itself makes 1 reachable.
  return static_cast<float>(static_cast<double>(random()) / static_cast<double>(std::mt19937::max()));
}

float RandomRange(std::mt19937& random, float min, float max) { return min + (max - min) * RandomValue(random); }

int RandomRange(std::mt19937& random, int min, int max) {
  if (max <= min) return min;
  // The distribution includes both ends, so max - 1 keeps max out: (0, 3) yields 0, 1 or 2.
  return std::uniform_int_distribution<int>(min, max - 1)(random);
}

}  // namespace tavro::engine
