#pragma once

#include <string>

#include "platform/engine/event.h"

namespace tavro::game {

// Hands a text to the platform's share sheet. The request is logged and
// announced on the current device; the windowed client listens and passes
// it on to the system.
class ShareSheet {
 public:
  static void Share(const std::string& text);
  static engine::Event<const std::string&>& OnShare();
};

}  // namespace tavro::game
