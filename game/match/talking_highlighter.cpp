#include "game/match/talking_highlighter.h"

#include "game/match/game_controller.h"
#include "game/match/player_network_controller.h"
#include "game/match/voice_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/voice/voice_client.h"

namespace tavro::game {

void TalkingHighlighter::Start() {
  tracking_ = gameObject().GetComponent<PlayerNetworkController>();
  if (auto* controller = GameController::Instance()) {
    if (auto* voiceManager = controller->VoiceChat()) comms_ = voiceManager->Comms();
  }
}

bool TalkingHighlighter::IsSpeaking() const {
  const PlayerNetworkController* character = tracking_.Get();
  if (character == nullptr || character->IsMine() || !voiceActor_ || comms_ == nullptr) return false;
  const voice::VoicePlayer* player = comms_->FindPlayer(*voiceActor_);
  return player != nullptr && player->speaking;
}

void TalkingHighlighter::Update() {
  // The character is tracked once its owner is known; its voice player is
  // looked up from then on until found.
  if (const PlayerNetworkController* character = tracking_.Get();
      character != nullptr && !voiceActor_ && comms_ != nullptr && character->OwnerActor() != 0) {
    if (comms_->FindPlayer(character->OwnerActor()) != nullptr) voiceActor_ = character->OwnerActor();
  }
  engine::GameObject* marker = highlighter.Get();
  if (marker == nullptr) return;
  const auto* controller = GameController::Instance();
  engine::Transform* camera = controller != nullptr ? controller->MainCamera() : nullptr;
  const bool show = IsSpeaking() && camera != nullptr;
  marker->SetActive(show);
  if (show) marker->transform().LookAt(*camera);
}

}  // namespace tavro::game
