#include "platform/realtime/transform_sync.h"

#include "cluster.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavro::realtime::testing {
namespace {

struct Tracking {
  float largestError = 0;      // against where the owner was, the render delay ago
  float largestJump = 0;       // between two frames
  double withinTolerance = 0;  // share of frames closer than 0.02
  double renderDelay = 0;
};

// The owner walks along x at one unit per second for four seconds; the remote
// copy is sampled every frame once its buffer had a second to fill.
Tracking Follow(const protocol::LinkConditions& link, std::uint32_t seed) {
  Cluster cluster(link, seed);
  Device& owner = cluster.Connected("Owner");
  Device& watcher = cluster.Connected("Watcher");
  cluster.Gather("R1", owner, {&watcher});
  std::unique_ptr<TransformSync> remote;
  watcher.client->SetInstantiateHook(
      [&](const InstantiateInfo& info) { remote = std::make_unique<TransformSync>(*watcher.client, info.viewId); });
  const int view = owner.client->Instantiate("Player", {}, glm::quat(1, 0, 0, 0));
  TransformSync local(*owner.client, view);
  cluster.RunUntil([&] { return remote != nullptr; });
  EXPECT_FALSE(remote->Sample().has_value());

  const double start = owner.client->ServerTime();
  const auto positionAt = [start](double serverTime) { return static_cast<float>(serverTime - start); };
  Tracking tracking;
  std::optional<float> previous;
  int frames = 0;
  int good = 0;
  for (int frame = 0; frame < 240; ++frame) {
    local.UpdateOwner(cluster.Now(), Pose{{positionAt(owner.client->ServerTime()), 0, 0}, glm::quat(1, 0, 0, 0)});
    cluster.Step();
    if (frame < 60) continue;
    const auto pose = remote->Sample();
    if (!pose) {
      ADD_FAILURE() << "no pose at frame " << frame;
      return tracking;
    }
    const float expected = positionAt(watcher.client->ServerTime() - remote->RenderDelay());
    const float error = std::abs(pose->position.x - expected);
    tracking.largestError = std::max(tracking.largestError, error);
    if (previous) tracking.largestJump = std::max(tracking.largestJump, std::abs(pose->position.x - *previous));
    previous = pose->position.x;
    ++frames;
    good += error < 0.02f ? 1 : 0;
  }
  tracking.withinTolerance = static_cast<double>(good) / frames;
  tracking.renderDelay = remote->RenderDelay();
  return tracking;
}

TEST(TransformSyncTest, RemoteCopyInterpolatesSmoothlyOverAJitteryLink) {
  const protocol::LinkConditions link{0.05, 0.03, 0.0};
  const Tracking tracking = Follow(link, 17);
  EXPECT_LT(tracking.largestError, 0.02f);
  // Moving 1/60 unit per frame: a copy that only jumped to each pose would move 0.1 at once.
  EXPECT_LT(tracking.largestJump, 0.03f);
  // Shown behind by the two network hops (service in between) plus the interpolation delay.
  EXPECT_GT(tracking.renderDelay, TransformSync::kInterpolationDelay + 2 * link.latency);
  EXPECT_LT(tracking.renderDelay, TransformSync::kInterpolationDelay + 2 * (link.latency + link.jitter) + 0.05);
}

TEST(TransformSyncTest, SingleLostPosesAreBridged) {
  const Tracking tracking = Follow({0.05, 0.03, 0.1}, 17);
  EXPECT_GT(tracking.withinTolerance, 0.95);
  EXPECT_LT(tracking.largestJump, 0.35f) << "even two poses lost in a row are caught up in one step";
}

}  // namespace
}  // namespace tavro::realtime::testing
