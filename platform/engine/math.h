#pragma once

#include <random>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// Math on GLM with the conventions the game's numbers assume: y up, z forward,
// x right, left-handed; angles in degrees; Euler angles applied z, then x,
// then y. So Euler(0, 90, 0) turns forward (0,0,1) into right (1,0,0).
namespace tavro::engine {

inline constexpr glm::vec3 kForward{0.0f, 0.0f, 1.0f};
inline constexpr glm::vec3 kBack{0.0f, 0.0f, -1.0f};
inline constexpr glm::vec3 kRight{1.0f, 0.0f, 0.0f};
inline constexpr glm::vec3 kLeft{-1.0f, 0.0f, 0.0f};
inline constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr glm::vec3 kDown{0.0f, -1.0f, 0.0f};

[[nodiscard]] glm::quat Euler(float x, float y, float z);
[[nodiscard]] glm::quat Euler(const glm::vec3& degrees);
// Each angle in [0, 360).
[[nodiscard]] glm::vec3 EulerAngles(const glm::quat& rotation);
// Rotation whose forward is `forward` and whose up is as close to `up` as
// possible; identity for a zero forward.
[[nodiscard]] glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = kUp);
[[nodiscard]] glm::quat FromToRotation(const glm::vec3& from, const glm::vec3& to);
[[nodiscard]] glm::quat AngleAxis(float degrees, const glm::vec3& axis);
// t clamped to [0, 1].
[[nodiscard]] glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t);
[[nodiscard]] float Lerp(float a, float b, float t);
[[nodiscard]] glm::vec3 Lerp(const glm::vec3& a, const glm::vec3& b, float t);
[[nodiscard]] glm::vec4 Lerp(const glm::vec4& a, const glm::vec4& b, float t);
[[nodiscard]] float InverseLerp(float a, float b, float value);
[[nodiscard]] float Clamp01(float value);
[[nodiscard]] float MoveTowards(float current, float target, float maxDelta);
[[nodiscard]] glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDistanceDelta);
// Shortest signed difference between two angles in degrees, in [-180, 180].
[[nodiscard]] float DeltaAngle(float current, float target);
// Angle in degrees between two directions (0 when either is zero).
[[nodiscard]] float Angle(const glm::vec3& from, const glm::vec3& to);
// Angle in degrees between two rotations.
[[nodiscard]] float Angle(const glm::quat& a, const glm::quat& b);

// A uniform point inside (or on) the unit sphere.
[[nodiscard]] glm::vec3 RandomInsideUnitSphere(std::mt19937& random);
// Uniform in [min, max] for floats; [min, max) for ints (min when max <= min).
[[nodiscard]] float RandomRange(std::mt19937& random, float min, float max);
[[nodiscard]] int RandomRange(std::mt19937& random, int min, int max);
// Uniform in [0, 1].
[[nodiscard]] float RandomValue(std::mt19937& random);

}  // namespace tavro::engine
