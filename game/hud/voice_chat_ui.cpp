/*
 * Creates the talk marker and the talker list under the HUD, then gives them to the VoiceManager
 * together with the existing push-to-talk button. The manager must already be on the controller
 * object when this runs.
 */
#include "game/hud/voice_chat_ui.h"

#include "game/hud/controls_ui.h"
#include "game/match/voice_manager.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

void BuildVoiceChatUI(engine::GameObject& controllerObject, engine::GameObject& hud, const ControlsUI& controls) {
  auto* voice = controllerObject.GetComponent<VoiceManager>();
  // Without a voice manager no widgets are created and the push-to-talk button is left as it was.
  if (voice == nullptr) return;
  engine::Device& device = hud.device();
  auto& widgets = engine::WidgetRegistry::On(hud);

  engine::GameObject& talkNow = device.CreateObject("talkNow", &hud);
  talkNow.AddComponent<engine::RectTransform>();
  auto& talkNowText = talkNow.AddComponent<engine::Text>();
  talkNowText.SetText("talkNow");
  widgets.Register("talkNow", talkNowText);
  // The marker starts hidden, as nobody is transmitting yet.
  talkNow.SetActive(false);

  engine::GameObject& talkList = device.CreateObject("talkList", &hud);
  talkList.AddComponent<engine::RectTransform>();
  widgets.Register("talkList", talkList);

  // Talking starts with the local player's character, not before.
  if (controls.pushToTalkButton) controls.pushToTalkButton->SetInteractable(false);
  // Handed over even if the controls have no such button, in which case the handle is empty.
  voice->pushToTalkButton = controls.pushToTalkButton;
  voice->talkNow = &talkNowText;
  voice->talkListRoot = &talkList.transform();
}

}  // namespace tavro::game
