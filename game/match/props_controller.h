#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::game {

class Prop;

// The scene's disguise props, one shown at a time.
class PropsController : public engine::Component {
 public:
  // The current device's controller while it is enabled; null otherwise.
  static PropsController* instance();

  std::vector<engine::Handle<Prop>> props;
  int currentProp = -1;

  // A uniformly random index of props; -1 when there are none.
  [[nodiscard]] int GetRandomPropId();
  // Hides the current prop and shows prop id (an id outside props is refused
  // with std::out_of_range).
  void SetProp(int id);

 private:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace tavro::game
