#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/content/scene_events_data.h"
#include "platform/engine/handle.h"

namespace tavro::game {

class NetworkView;
class PhotonEventObject;

// View id of the scene's event system, a scene object every peer has.
inline constexpr int kPhotonEventSystemViewId = 3;

// The scene's event list. An event is announced once, by a buffered call to
// everyone, so that players who join later replay every event in order.
class PhotonEventSystem : public engine::Component {
 public:
  using PhotonEventType = engine::SceneEventType;

  struct Event {
    PhotonEventType photonEventType = PhotonEventType::SetActive;
    engine::Handle<PhotonEventObject> eventObject;
  };

  // The current device's event system; null outside a scene that has started one.
  static PhotonEventSystem* instance();

  std::vector<Event> events;

  // Sends EventProcessing(eventIndex) to everyone, buffered.
  void StartEvent(int eventIndex);
  // Makes the entry's object act by the entry's type. An index outside the
  // list (peers are not trusted) is ignored.
  void EventProcessing(int eventIndex);
  void ResetAllEventObjects();

 private:
  void Awake() override;
  void OnDestroy() override;

  engine::Handle<NetworkView> view_;
};

}  // namespace tavro::game
