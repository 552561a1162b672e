#pragma once

#include <string>

#include "platform/engine/event.h"

namespace tavro::game {

// Opens an address outside the game (the store page, a video). The request is
// logged and announced on the current device; the windowed client listens and
// hands it to the system browser.
class ExternalLink {
 public:
  static void Open(const std::string& url);
  static engine::Event<const std::string&>& OnOpen();
};

}  // namespace tavro::game
