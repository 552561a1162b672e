#pragma once

#include "platform/engine/event.h"
#include "platform/voice/audio_format.h"
#include "platform/voice/jitter_buffer.h"
#include "platform/voice/voice_encoder.h"
#include "platform/voice/voice_mixer.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::engine {
class Device;
}
namespace tavro::protocol {
struct VoiceFrame;
}
namespace tavro::realtime {
class RealtimeClient;
}

namespace tavro::voice {

class AudioInput;
class AudioOutput;
class VoiceDecoder;

struct VoiceClientSettings {
  EncoderSettings encoder;
  int jitterTargetFrames = 2;     // 40 ms of buffering before a talk plays
  int silenceTimeoutFrames = 10;  // a talk whose close was lost ends after 200 ms of silence
  int closeRepeats = 3;           // the close of a talk is sent this many times, one per tick
};

// One player of the voice room as the voice client sees it.
struct VoicePlayer {
  int actor = 0;
  std::string name;
  bool isLocal = false;
  bool speaking = false;  // local: transmitting; remote: a talk of theirs is playing
  bool muted = false;     // remote voices only: left out of the mix on this device
};

// A remote talk that ended: who spoke and what arrived of it.
struct HeardTalk {
  int actor = 0;
  std::string name;
  TalkStats stats;
};

// The device's voice connection: push-to-talk voice among the members of the
// realtime room. While transmitting, each 20 ms of device time takes one frame
// from the input, encodes it and sends it unreliably through the room
// connection; frames of other members go through a jitter buffer and a
// decoder per talker, are mixed and handed to the output. No threads: the
// work is done in the device's frame, by device time.
class VoiceClient {
 public:
  VoiceClient(engine::Device& device, realtime::RealtimeClient& realtime, VoiceClientSettings settings = {});
  ~VoiceClient();
  VoiceClient(const VoiceClient&) = delete;
  VoiceClient& operator=(const VoiceClient&) = delete;

  // The device's voice client, made on first use over its realtime client.
  static VoiceClient& Of(engine::Device& device);

  void SetInput(AudioInput* input) { input_ = input; }
  void SetOutput(AudioOutput* output) { output_ = output; }

  void SetLocalName(std::string name) { localName_ = std::move(name); }

  // Inactive, the client neither sends nor plays: incoming voice is dropped.
  void SetActive(bool active);
  [[nodiscard]] bool Active() const { return active_; }
  // The room connection is there to carry voice.
  [[nodiscard]] bool NetworkReady() const;

  // Push to talk: transmits while set, active, in a room and with an input.
  void SetTransmit(bool transmit) { transmit_ = transmit; }
  [[nodiscard]] bool IsTransmitting() const { return transmitting_; }
  // Frames sent in the current (or last) talk.
  [[nodiscard]] int FramesSent() const { return sequence_; }

  void SetRemoteVolume(float volume) { mixer_.SetMasterVolume(volume); }
  [[nodiscard]] float RemoteVolume() const { return mixer_.MasterVolume(); }
  // Mutes one remote player on this device; false when no player has the name.
  bool MutePlayer(std::string_view name, bool mute);

  // The room's players in actor order, the local one among them.
  [[nodiscard]] const std::vector<VoicePlayer>& Players() const { return players_; }
  [[nodiscard]] const VoicePlayer* FindPlayer(int actor) const;
  // What has arrived so far of the talk playing from `actor`; null when none plays.
  [[nodiscard]] const TalkStats* PlayingTalk(int actor) const;

  engine::Event<const HeardTalk&> OnTalkEnded;

  // Runs every 20 ms tick due by `now` (seconds of device time).
  void Update(double now);

 private:
  struct Talker;

  void Receive(const protocol::VoiceFrame& frame);
  void Tick();
  void Transmit();
  void Play();
  void EndTalk(Talker& talker);
  void SyncRoom();
  Talker* FindTalker(std::string_view name);

  engine::Device& device_;
  realtime::RealtimeClient& realtime_;
  VoiceClientSettings settings_;
  engine::Subscription system_;
  AudioInput* input_ = nullptr;
  AudioOutput* output_ = nullptr;
  std::string localName_;
  bool active_ = true;
  bool transmit_ = false;
  bool transmitting_ = false;

  VoiceEncoder encoder_;
  std::vector<std::uint8_t> packet_;
  AudioFrame captured_{};
  int talk_ = 0;
  int sequence_ = 0;
  int closesPending_ = 0;

  std::string roomName_;
  std::map<int, std::unique_ptr<Talker>> talkers_;  // by actor
  std::vector<VoicePlayer> players_;
  VoiceMixer mixer_;
  std::vector<MixInput> mixInputs_;  // this tick's voices; kept to reuse its storage
  AudioFrame mixed_{};
  double nextTickAt_ = -1.0;
};

}  // namespace tavro::voice
