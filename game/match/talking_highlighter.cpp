/*
 * Resolves the character and the voice client once at start, then checks every frame whether that
 * character's owner is speaking and shows or hides the marker to match.
 */
#include "game/match/talking_highlighter.h"

#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "game/match/voice_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/voice/voice_client.h"

namespace tavro::game {

// Runs once, so a voice manager that appears later is not picked up: comms_ then stays null and
// IsSpeaking keeps answering false.
void TalkingHighlighter::Start() {
  tracking_ = gameObject().GetComponent<PlayerNetworkController>();
  if (auto* controller = GameController::Instance()) {
    if (auto* voiceManager = controller->VoiceChat()) comms_ = voiceManager->Comms();
  }
}

bool TalkingHighlighter::IsSpeaking() const {
  const PlayerNetworkController* character = tracking_.Get();
  // The character's voice player is known once its owner is known and in the voice room.
  if (character == nullptr || character->IsMine() || comms_ == nullptr) return false;
  const voice::VoicePlayer* player = comms_->FindPlayer(character->OwnerActor());
  return player != nullptr && player->speaking;
}

void TalkingHighlighter::Update() {
  engine::GameObject* marker = highlighter.Get();
  if (marker == nullptr) return;
  const auto* controller = GameController::Instance();
  engine::Transform* camera = controller != nullptr ? controller->MainCamera() : nullptr;
  // The camera is part of the condition because LookAt dereferences it; without one the marker is
  // hidden even during speech.
  const bool show = IsSpeaking() && camera != nullptr;
  marker->SetActive(show);
  if (show) marker->transform().LookAt(*camera);
}

}  // namespace tavro::game
