/*
 * Runs a match's voice chat from the game controller's update event. Awake fetches the voice
 * client and follows the volume setting; Init then names the local player, checks the microphone
 * permission and subscribes UpdateData, so it has to come after Awake. From then on each update
 * refreshes the button, rebuilds the talkers list and passes `speak` on to the client. Without a
 * realtime connection `comms_` stays null, and the methods that use it test for that.
 */
#include "game/match/voice_manager.h"

#include <fmt/format.h>

#include "game/account/backend.h"
#include "game/account/settings.h"
#include "game/match/color_type_converter.h"
#include "game/match/game_controller.h"
#include "game/match/match_scene_parts.h"
#include "game/match/realtime_access.h"
#include "game/match/talking_highlighter.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/permissions.h"
#include "platform/engine/templates.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/voice/voice_client.h"

#include <algorithm>

namespace tavro::game {

void VoiceManager::Register(engine::Device& device) {
  // The template doubles as the mark that registration is done: a second call would otherwise add
  // the manager and the talking markers twice.
  if (device.templates().Has(kTalkElementTemplate)) return;
  device.templates().Register(std::string(kTalkElementTemplate), [](engine::Device& dev) -> engine::GameObject& {
    engine::GameObject& row = dev.CreateObject(std::string(kTalkElementTemplate));
    dev.CreateObject("name", &row).AddComponent<engine::Text>();
    return row;
  });
  MatchSceneParts::Of(device).Add(
      [](engine::GameObject& controllerObject, engine::GameObject&) { controllerObject.AddComponent<VoiceManager>(); });
  CharacterParts::Of(device).Add([](engine::GameObject& character) {
    engine::GameObject& marker = character.device().CreateObject("TalkingHighlighter", &character);
    marker.transform().SetLocalPosition(glm::vec3(0.0f, TalkingHighlighter::kHeight, 0.0f));
    // The marker starts hidden and is handed to the TalkingHighlighter below.
    marker.SetActive(false);
    character.AddComponent<TalkingHighlighter>().highlighter = &marker;
  });
}

void VoiceManager::Awake() {
  if (RealtimeOf(device()) != nullptr) comms_ = &voice::VoiceClient::Of(device());
  // The in-match menu hands over the voice slider's value when the scene
  // wakes and whenever it closes.
  volumeChanges_ = Settings::OnVoiceVolumeChanged().Subscribe([this](float volume) { SetVolume(volume); });
}

void VoiceManager::OnDestroy() {
  updates_.Reset();
  volumeChanges_.Reset();
  // The client is fetched from the device, not owned here, so transmission is switched off
  // explicitly when the match object goes.
  if (comms_ != nullptr) comms_->SetTransmit(false);
}

void VoiceManager::Init() {
  if (comms_ != nullptr) comms_->SetLocalName(Backend::GetPlayerDisplayName());
  CheckMicrophonePermissions();
  if (auto* controller = GameController::Instance()) {
    // Keeping the subscription in `updates_` lets OnDestroy end it before the captured `this`
    // becomes invalid.
    updates_ = controller->OnUpdate.Subscribe([this] { UpdateData(); });
  }
}

void VoiceManager::CheckMicrophonePermissions() {
  // Only the state now counts: a permission granted later waits for the next match.
  commsActive_ = engine::DevicePermissions::Of(device()).IsGranted(engine::kRecordAudioPermission);
  if (comms_ != nullptr) comms_->SetActive(commsActive_);
}

void VoiceManager::UpdateData() {
  UpdateButton();
  UpdateSpeakersList();
  if (myVoiceTrigger && comms_ != nullptr) {
    // The marker shows what the client reports before this update's `speak` is applied, so it
    // follows a press with the next update.
    if (talkNow) talkNow->gameObject().SetActive(comms_->IsTransmitting());
    comms_->SetTransmit(speak);
  }
}

void VoiceManager::UpdateButton() {
  if (!pushToTalkButton) return;
  // The button appears once there is a client, the permission was granted and the voice network is
  // ready; the null test must stay first.
  pushToTalkButton->gameObject().SetActive(comms_ != nullptr && commsActive_ && comms_->NetworkReady());
}

void VoiceManager::UpdateSpeakers() { UpdateSpeakersList(); }

// Rebuilds the list from nothing on each call: all rows are hidden, then one is shown per speaking
// player, in the client's order.
void VoiceManager::UpdateSpeakersList() {
  ClearSpeakersList();
  if (comms_ == nullptr) return;
  for (const voice::VoicePlayer& player : comms_->Players()) {
    if (!player.speaking) continue;
    ActiveSpeaker(player.name, player.isLocal ? myColor : otherColor);
  }
}

// Rows are hidden, not destroyed, so that ActiveSpeaker can reuse them. `count` is the index of
// the next free row.
void VoiceManager::ClearSpeakersList() {
  count = 0;
  for (auto& row : talkList) {
    if (auto* object = row.Get()) object->SetActive(false);
  }
}

void VoiceManager::ActiveSpeaker(const std::string& speakerName, glm::vec4 color) {
  if (std::find(mutedPlayers.begin(), mutedPlayers.end(), speakerName) != mutedPlayers.end()) return;
  // A row is created just when the existing ones are used up. With three rows and two speakers,
  // rows 0 and 1 are shown and row 2 stays hidden; a fourth speaker would add row 3.
  if (talkList.empty() || count >= static_cast<int>(talkList.size())) {
    engine::GameObject& row = device().Instantiate(talkElement);
    row.SetParent(talkListRoot ? &talkListRoot->gameObject() : nullptr, false);
    row.transform().SetLocalScale(glm::vec3(1.0f));
    talkList.emplace_back(&row);
  }
  engine::GameObject* row = talkList[static_cast<std::size_t>(count)].Get();
  if (row != nullptr) {
    row->SetActive(true);
    // Moving each row to the end as it is filled keeps the order on screen equal to the order of
    // the calls.
    row->SetAsLastSibling();
    if (auto* text = row->GetComponentInChildren<engine::Text>(true)) {
      text->SetText(fmt::format(fmt::runtime(kTalkTextFormat), speakerName, ColorTypeConverter::ToRGBHex(color)));
    }
  }
  ++count;
}

// Stores the wish to talk, which UpdateData sends to the client. A press on a missing or disabled
// button counts as false, and a release clears it in either case.
void VoiceManager::PushToTalk(bool toggle) { speak = toggle && pushToTalkButton && pushToTalkButton->interactable(); }

void VoiceManager::ActiveVoiceChat(bool active) {
  if (pushToTalkButton) pushToTalkButton->SetInteractable(active);
}

void VoiceManager::SetVolume(float volume) {
  // The value is kept even when there is no client to apply it to.
  currentVolume = volume;
  if (comms_ != nullptr) comms_->SetRemoteVolume(volume);
}

void VoiceManager::MutePlayer(const std::string& name, bool mute) {
  if (comms_ != nullptr) comms_->MutePlayer(name, mute);
}

void VoiceManager::SetGroup(int) {}

}  // namespace tavro::game
