#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <deque>
#include <optional>

namespace tavro::realtime {

class RealtimeClient;

struct Pose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// Replicates a network object's transform. The owner's copy sends its pose at
// 10 Hz over the unreliable channel; remote copies keep the poses they got,
// stamped with the service clock at sending, and show the object a little in
// the past, interpolating between the two poses around that moment so that
// lost or late packets do not make it jump.
class TransformSync {
 public:
  static constexpr double kSendInterval = 0.1;
  // How far behind the newest pose that has arrived a remote copy is shown:
  // two send intervals, so one lost packet still leaves a pose on either side.
  static constexpr double kInterpolationDelay = 2 * kSendInterval;

  TransformSync(RealtimeClient& client, int viewId);
  ~TransformSync();
  TransformSync(const TransformSync&) = delete;
  TransformSync& operator=(const TransformSync&) = delete;

  // Owner side, every frame: sends the pose when the send interval has passed.
  void UpdateOwner(double now, const Pose& pose);
  // Remote side: where to show the object now, or none before the first pose arrived.
  std::optional<Pose> Sample() const;
  // How far in the past (service clock) a remote copy is shown: the travel
  // time of recent poses plus the interpolation delay.
  double RenderDelay() const { return transit_ + kInterpolationDelay; }

 private:
  struct Stamped {
    double serverTime = 0;
    Pose pose;
  };
  void Receive(double serverTime, const Pose& pose);

  RealtimeClient& client_;
  int viewId_;
  double nextSendAt_ = 0;
  bool measured_ = false;
  double transit_ = 0;
  std::deque<Stamped> received_;
};

}  // namespace tavro::realtime
