#include "platform/realtime/transform_sync.h"

#include "platform/realtime/realtime_client.h"

#include <algorithm>
#include <glm/gtc/quaternion.hpp>
#include <stdexcept>

namespace tavro::realtime {
namespace {

constexpr std::size_t kKeptPoses = 20;
// The travel time kept is the slowest recent one, so that jitter does not
// leave a copy without a pose ahead: it rises at once and falls slowly.
constexpr double kTransitDecay = 0.05;

}  // namespace

TransformSync::TransformSync(RealtimeClient& client, int viewId) : client_(client), viewId_(viewId) {
  client_.SetViewStateHandler(viewId_, [this](const RpcArgs& state, const RpcInfo& info) {
    if (state.size() != 2) throw std::invalid_argument("a transform state holds a position and a rotation");
    Receive(info.sentServerTime, Pose{std::get<glm::vec3>(state[0]), std::get<glm::quat>(state[1])});
  });
}

TransformSync::~TransformSync() { client_.SetViewStateHandler(viewId_, nullptr); }

void TransformSync::UpdateOwner(double now, const Pose& pose) {
  if (now < nextSendAt_) return;
  // Keep the 10 Hz rhythm, unless the owner stopped updating for a while.
  nextSendAt_ = now - nextSendAt_ > kSendInterval ? now + kSendInterval : nextSendAt_ + kSendInterval;
  client_.SendViewState(viewId_, {pose.position, pose.rotation});
}

void TransformSync::Receive(double serverTime, const Pose& pose) {
  // Datagrams may come late or out of order; an older pose than the newest is of no use.
  if (!received_.empty() && serverTime <= received_.back().serverTime) return;
  const double transit = std::max(0.0, client_.ServerTime() - serverTime);
  transit_ = !measured_ || transit > transit_ ? transit : transit_ + kTransitDecay * (transit - transit_);
  measured_ = true;
  received_.push_back(Stamped{serverTime, pose});
  if (received_.size() > kKeptPoses) received_.pop_front();
}

std::optional<Pose> TransformSync::Sample() const {
  if (received_.empty()) return std::nullopt;
  const double at = client_.ServerTime() - RenderDelay();
  if (at <= received_.front().serverTime) return received_.front().pose;
  if (at >= received_.back().serverTime) return received_.back().pose;
  const auto after = std::upper_bound(received_.begin(), received_.end(), at,
                                      [](double t, const Stamped& s) { return t < s.serverTime; });
  const Stamped& b = *after;
  const Stamped& a = *(after - 1);
  const float f = static_cast<float>((at - a.serverTime) / (b.serverTime - a.serverTime));
  return Pose{glm::mix(a.pose.position, b.pose.position, f), glm::slerp(a.pose.rotation, b.pose.rotation, f)};
}

}  // namespace tavro::realtime
