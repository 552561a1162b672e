/*
 * Awake settles once whether this copy sends or receives; LateUpdate then either feeds the world
 * pose and the device clock's time to the sync object or applies the pose sampled from it.
 */
#include "game/match/network_transform.h"

#include "game/match/network_view.h"
#include "game/match/realtime_access.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/realtime/transform_sync.h"

namespace tavro::game {

NetworkTransform::NetworkTransform() = default;
NetworkTransform::~NetworkTransform() = default;

void NetworkTransform::Awake() {
  const NetworkView* view = gameObject().GetComponent<NetworkView>();
  realtime::RealtimeClient* client = RealtimeOf(device());
  // Without a bound view id or a client, sync_ stays null and LateUpdate does nothing, so the view
  // has to be bound before this runs.
  if (view == nullptr || view->viewId() == 0 || client == nullptr) return;
  sync_ = std::make_unique<realtime::TransformSync>(*client, view->viewId());
  mine_ = view->IsMine();
}

void NetworkTransform::LateUpdate() {
  if (!sync_) return;
  engine::Transform& own = transform();
  if (mine_) {
    sync_->UpdateOwner(device().clock().time(), realtime::Pose{own.position(), own.rotation()});
  } else if (const auto pose = sync_->Sample()) {
    own.SetPositionAndRotation(pose->position, pose->rotation);
  }
}

}  // namespace tavro::game
