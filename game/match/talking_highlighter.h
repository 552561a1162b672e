#pragma once

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
}
namespace tavro::voice {
class VoiceClient;
}

namespace tavro::game {

class PlayerNetworkController;

// The marker over a character whose player is talking, turned to face the
// main camera. Shown over remote players only: the local player's own
// character never shows it (its own talk is in the talkers list).
class TalkingHighlighter : public engine::Component {
 public:
  // How far above the character's feet the marker floats.
  static constexpr float kHeight = 2.2f;

  engine::Handle<engine::GameObject> highlighter;

  [[nodiscard]] bool IsSpeaking() const;

 private:
  void Start() override;
  void Update() override;

  engine::Handle<PlayerNetworkController> tracking_;
  voice::VoiceClient* comms_ = nullptr;
};

}  // namespace tavro::game
