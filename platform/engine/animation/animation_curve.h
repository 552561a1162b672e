#pragma once

#include <vector>

namespace tavro::engine {

// One key of a curve: a value at a time with the slopes arriving and leaving.
struct CurveKey {
  float time = 0.0f;
  float value = 0.0f;
  float inTangent = 0.0f;
  float outTangent = 0.0f;
};

// A response curve through its keys, cubic Hermite between neighbours and
// flat at the end values outside the keys' span. No keys read as 0.
class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys sorted by time; throws std::invalid_argument for keys out of order
  // or with a non-finite member.
  explicit AnimationCurve(std::vector<CurveKey> keys);

  [[nodiscard]] float Evaluate(float time) const;
  [[nodiscard]] const std::vector<CurveKey>& keys() const { return keys_; }

 private:
  std::vector<CurveKey> keys_;
};

}  // namespace tavro::engine
