#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json_fwd.hpp>

#include "platform/engine/event.h"
#include "platform/realtime/realtime_callbacks.h"

namespace tavro::engine {
class Device;
}
namespace tavro::backend {
class BackendClient;
}
namespace tavro::realtime {
class RealtimeClient;
}
namespace tavro::game {
class Bot;
}
namespace tavro::voice {
class TestSignalInput;
class VoiceClient;
struct HeardTalk;
}  // namespace tavro::voice

namespace tavro::sim {

class AnswerDroppingTransport;

class Harness;

// Where a device looks: at another device's character or at a point.
using LookTarget = std::variant<std::string, glm::vec3>;

// What is held on a device's touch controls until changed.
struct HeldInput {
  glm::vec2 move{0.0f};
  bool fire = false;
  bool run = false;
  bool jump = false;
  bool crouch = false;
  std::optional<LookTarget> lookAt;
  // With a device to look at: the hit zone of its character to aim at
  // ("head", "body", "leg", "hand"); empty aims at its eyes.
  std::string lookZone;
};

// What a device's bot remembers between frames.
struct BotMemory {
  bool greeted = false;  // said hello in the chat of its first match
};

// Counts of the room operations' outcomes, so an action can wait for the
// answer to its own request.
struct RoomOutcomes {
  int joined = 0;
  int failed = 0;
  int left = 0;
  std::string lastFailure;
};

// One phone of a harness: an engine device set up as a Tavro client, with
// observers that write what it sees to the run's event log, the inputs a
// scenario holds on it and its bot.
class SimDevice final : private realtime::RealtimeCallbacks {
 public:
  SimDevice(Harness& harness, std::string name, std::uint32_t seed, std::filesystem::path dataDirectory);
  ~SimDevice() override;
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  [[nodiscard]] const std::string& Name() const { return name_; }
  [[nodiscard]] engine::Device& Device() const { return *device_; }
  [[nodiscard]] realtime::RealtimeClient& Realtime() const;
  [[nodiscard]] backend::BackendClient& BackendClient() const;
  // The device's next `count` backend requests whose path contains
  // `pathFragment` are carried out, but their answers are lost on the way back.
  void LoseBackendAnswers(const std::string& pathFragment, int count);

  // The room this device is in ("" outside) and its actor number there (0 outside).
  [[nodiscard]] std::string RoomName() const;
  [[nodiscard]] int Actor() const;

  // Once the launcher is up (after the device's first step), registers an
  // account named after the device and signs in with it (or,
  // when the user exists already, signs in as that user): the user is the
  // device's name, or "Player" + name for names under 4 characters; the
  // password is the user followed by "-password".
  void SignUpAutomatically();
  [[nodiscard]] static std::string AutoUserFor(const std::string& deviceName);
  [[nodiscard]] static std::string AutoPasswordFor(const std::string& user);
  [[nodiscard]] const std::string& AutoUser() const { return autoUser_; }

  [[nodiscard]] HeldInput& Input() { return held_; }
  // Whether the device plays by itself, and how well (0..1): on, a bot
  // seeded from the device's seed drives its controls; off, it is gone and
  // the controls are at rest.
  void SetBot(bool on, float skill = 0.5f);
  [[nodiscard]] bool Bot() const { return bot_ != nullptr; }
  [[nodiscard]] float BotSkill() const { return botSkill_; }
  // The playing bot, or null.
  [[nodiscard]] game::Bot* BotPlayer() const { return bot_.get(); }
  [[nodiscard]] BotMemory& BotState() { return botMemory_; }
  [[nodiscard]] const RoomOutcomes& Rooms() const { return rooms_; }

  // Holds (true) or lets go of the push-to-talk button of the current match;
  // while the player transmits, the microphone hears the known test signal.
  // False when the device is in no match with voice chat.
  bool PressPushToTalk(bool pressed);
  // A switched-off phone runs nothing (its game time stands still) until it
  // is switched on again; what it had open carries on from there.
  void SetPowered(bool on) { powered_ = on; }
  [[nodiscard]] bool Powered() const { return powered_; }

  // One frame of dt seconds: the bot decides (or else held input reaches the
  // touch controls), the backend's answers so far are in, then the engine steps.
  void Step(double dt);
  // Adds an event of this device to the run's log at the current run time.
  void Log(std::string ev, nlohmann::json fields) const;

 private:
  void StartAutomaticSignUp();
  void ApplyHeldInput();
  void WaitForBackend() const;
  void RememberPlayerId();
  nlohmann::json PlayerFields(const realtime::Player& player) const;
  // A create or join the room service refused: counted, remembered and logged.
  void RoomRefused(const char* event, realtime::ErrorCode code, const std::string& message);
  // Logs "talk" when this device starts or stops transmitting and "voice" for
  // every remote talker heard: once a second while heard and once at the end.
  void ReportVoice();
  void VoiceHeard(const voice::HeardTalk& talk);

  void OnConnectedToMaster() override;
  void OnDisconnected(realtime::DisconnectCause cause) override;
  void OnCreatedRoom() override;
  void OnCreateRoomFailed(realtime::ErrorCode code, const std::string& message) override;
  void OnJoinedRoom() override;
  void OnJoinRoomFailed(realtime::ErrorCode code, const std::string& message) override;
  void OnLeftRoom() override;
  void OnPlayerEnteredRoom(const realtime::Player& player) override;
  void OnPlayerLeftRoom(const realtime::Player& player) override;
  void OnMasterClientSwitched(const realtime::Player& newMaster) override;
  void OnRoomPropertiesUpdate(const realtime::PropertyTable& changed) override;
  void OnPlayerPropertiesUpdate(const realtime::Player& target, const realtime::PropertyTable& changed) override;

  Harness* harness_;
  std::shared_ptr<AnswerDroppingTransport> backendTransport_;
  std::string name_;
  std::string autoUser_;
  std::unique_ptr<engine::Device> device_;
  engine::Subscription realtimeNotices_;
  engine::Subscription matchEvents_;
  engine::Subscription backendAnswers_;
  engine::Subscription autoSignUpRefused_;
  HeldInput held_;
  std::uint32_t seed_;
  std::unique_ptr<game::Bot> bot_;
  float botSkill_ = 0.5f;
  BotMemory botMemory_;
  bool autoSignUpPending_ = false;
  bool powered_ = true;
  RoomOutcomes rooms_;
  std::string knownPlayerId_;
  std::unique_ptr<voice::TestSignalInput> microphone_;
  voice::VoiceClient* voice_ = nullptr;
  engine::Subscription voiceHeard_;
  bool transmitting_ = false;
  std::map<int, double> nextVoiceReport_;  // by talker actor: when the next "voice" event is due
};

}  // namespace tavro::sim
