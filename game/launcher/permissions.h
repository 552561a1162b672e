#pragma once

#include "platform/engine/component.h"

namespace tavro::game {

// Asks for the microphone when the launcher starts, so that voice chat can
// be used in the next match; the answer is not awaited.
class Permissions : public engine::Component {
 public:
  void AskPermissions();

 private:
  void Start() override { AskPermissions(); }
};

}  // namespace tavro::game
