#pragma once

namespace tavro::engine {
class GameObject;
}

namespace tavro::game {

class ControlsUI;

// The voice chat's widgets on the HUD, handed to the match's VoiceManager:
// the push-to-talk button of the touch controls, the marker shown while the
// local player transmits and the list of talkers.
void BuildVoiceChatUI(engine::GameObject& controllerObject, engine::GameObject& hud, const ControlsUI& controls);

}  // namespace tavro::game
