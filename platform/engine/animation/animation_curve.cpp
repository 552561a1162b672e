/*
 * Checks the keys once on construction, then evaluates a curve through them. Since a non-empty
 * list is accepted only with finite members and strictly rising times, Evaluate can search forward
 * and divide by the gap between two keys without testing for zero.
 */
#include "platform/engine/animation/animation_curve.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace tavro::engine {

AnimationCurve::AnimationCurve(std::vector<CurveKey> keys) : keys_(std::move(keys)) {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const CurveKey& key = keys_[i];
    if (!std::isfinite(key.time) || !std::isfinite(key.value) || !std::isfinite(key.inTangent) ||
        !std::isfinite(key.outTangent)) {
      throw std::invalid_argument("curve key " + std::to_string(i) + " has a non-finite member");
    }
    if (i > 0 && key.time <= keys_[i - 1].time) {
      throw std::invalid_argument("curve key " + std::to_string(i) + " is not later than the key before it");
    }
  }
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0.0f;
  // Negated so that a NaN time also returns the first value; it would otherwise fail both bound
  // tests and reach the interpolation.
  if (!(time > keys_.front().time)) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  std::size_t next = 1;
  while (keys_[next].time < time) ++next;
  const CurveKey& a = keys_[next - 1];
  const CurveKey& b = keys_[next];
  const float span = b.time - a.time;
  const float t = (time - a.time) / span;
  const float t2 = t * t;
  const float t3 = t2 * t;
  // Keys (0, 0) and (2, 10) with zero tangents at time 1 give t = 0.5, both value weights 0.5 and
  // a result of 5. Slopes are per unit of time, so span scales them to the 0..1 range of t.
  return (2 * t3 - 3 * t2 + 1) * a.value + (t3 - 2 * t2 + t) * span * a.outTangent + (-2 * t3 + 3 * t2) * b.value +
         (t3 - t2) * span * b.inTangent;
}

}  // namespace tavro::engine
