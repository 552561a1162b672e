#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Text;
class Transform;
}  // namespace tavro::engine
namespace tavro::voice {
class VoiceClient;
}

namespace tavro::game {

// Push-to-talk voice of a match, on the match controller's object: names the
// local voice player, keeps the voice connection off for the whole match when
// the microphone may not be used, drives transmission from the push-to-talk
// button, shows a marker while the local player transmits and a list of
// everybody talking, and sets and mutes the other players' voices locally.
// One voice room per match: the realtime room itself.
class VoiceManager : public engine::Component {
 public:
  // Name of the talkers-list row template (a row with one text).
  static constexpr std::string_view kTalkElementTemplate = "TalkElement";
  static constexpr std::string_view kTalkTextFormat = "<size=43><b><color={1}>{0}</color></b></size>";

  // Puts a VoiceManager on every match controller's object, registers the row
  // template and gives every character its talking marker.
  static void Register(engine::Device& device);

  // Set by the scene.
  engine::Handle<engine::Button> pushToTalkButton;
  engine::Handle<engine::Text> talkNow;
  engine::Handle<engine::Transform> talkListRoot;
  std::string talkElement{kTalkElementTemplate};
  glm::vec4 myColor{1.0f, 0.5f, 0.0f, 1.0f};
  glm::vec4 otherColor{1.0f, 1.0f, 1.0f, 1.0f};
  // The local transmitter; without it nothing is transmitted.
  bool myVoiceTrigger = true;

  bool speak = false;
  float currentVolume = 1.0f;
  int count = 0;
  // Names the talkers list leaves out; nothing fills it.
  std::vector<std::string> mutedPlayers;
  std::vector<engine::Handle<engine::GameObject>> talkList;

  // The voice connection of this match; null on a device without a room connection.
  [[nodiscard]] voice::VoiceClient* Comms() const { return comms_; }
  // Whether the voice connection is on for this match (the microphone was allowed at Init).
  [[nodiscard]] bool CommsActive() const { return commsActive_; }

  void Init();
  void CheckMicrophonePermissions();
  void UpdateData();
  void UpdateButton();
  void UpdateSpeakers();
  void UpdateSpeakersList();
  void ClearSpeakersList();
  void ActiveSpeaker(const std::string& speakerName, glm::vec4 color);
  void PushToTalk(bool toggle);
  void ActiveVoiceChat(bool active);
  void SetVolume(float volume);
  void MutePlayer(const std::string& name, bool mute);
  void SetGroup(int group);

 private:
  void Awake() override;
  void OnDestroy() override;

  voice::VoiceClient* comms_ = nullptr;
  bool commsActive_ = false;
  engine::Subscription updates_;
  engine::Subscription volumeChanges_;
};

}  // namespace tavro::game
