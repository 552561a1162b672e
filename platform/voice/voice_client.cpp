/*
 * Runs push-to-talk voice on a 20 ms clock driven by the device's frame updates. Each update first
 * matches the talkers to the room's players, then runs the ticks that are due; a tick sends at
 * most one captured frame and takes one step from each talker's jitter buffer into the mix.
 * Incoming frames arrive through a handler between ticks and are only buffered there. Talks are
 * numbered by their sender, and an empty payload marks a close whose sequence field holds the
 * frame count. Every way a remote talk can end goes through EndTalk(), which reports it.
 */
#include "platform/voice/voice_client.h"

#include "platform/engine/device.h"
#include "platform/engine/time.h"
#include "platform/realtime/realtime_client.h"
#include "platform/voice/audio_input.h"
#include "platform/voice/audio_output.h"
#include "platform/voice/voice_decoder.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace tavro::voice {
namespace {

// Longer gaps in device time (the application was paused) are not caught up
// tick by tick: the clock starts over.
constexpr double kMaxCatchUpSeconds = 0.5;

}  // namespace

// State kept for one remote player while they stay in the room. The mute flag and decoder outlast
// single talks, while the buffer is replaced for each talk.
struct VoiceClient::Talker {
  int actor = 0;
  std::string name;
  bool muted = false;
  std::optional<int> talk;               // the latest talk heard of this player
  std::unique_ptr<JitterBuffer> buffer;  // while that talk plays
  std::unique_ptr<VoiceDecoder> decoder;
  AudioFrame frame{};
};

VoiceClient::VoiceClient(engine::Device& device, realtime::RealtimeClient& realtime, VoiceClientSettings settings)
    : device_(device), realtime_(realtime), settings_(settings), encoder_(settings.encoder) {
  realtime_.SetVoiceFrameHandler([this](const protocol::VoiceFrame& frame) { Receive(frame); });
  system_ = device_.AddSystem(engine::SystemPhase::AfterLateUpdate,
                              [this](float) { Update(device_.clock().unscaledTime()); });
}

// The handler captures this object, so it must not stay registered after destruction.
VoiceClient::~VoiceClient() { realtime_.SetVoiceFrameHandler({}); }

VoiceClient& VoiceClient::Of(engine::Device& device) {
  return device.FindOrEmplace<VoiceClient>(device, device.Get<realtime::RealtimeClient>());
}

void VoiceClient::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  if (!active_) {
    // Remote talks end at once; the local one is closed by the next tick, when Transmit() sees the
    // client inactive.
    for (auto& [actor, talker] : talkers_) EndTalk(*talker);
  }
}

bool VoiceClient::NetworkReady() const { return realtime_.InRoom(); }

VoiceClient::Talker* VoiceClient::FindTalker(std::string_view name) {
  for (auto& [actor, talker] : talkers_) {
    if (talker->name == name) return talker.get();
  }
  return nullptr;
}

bool VoiceClient::MutePlayer(std::string_view name, bool mute) {
  // Brings in players who joined since the last update, so they can be muted straight away. If
  // names repeat, the lowest actor number is the one muted.
  SyncRoom();
  Talker* talker = FindTalker(name);
  if (talker == nullptr) return false;
  talker->muted = mute;
  for (auto& player : players_) {
    if (player.actor == talker->actor) player.muted = mute;
  }
  return true;
}

const VoicePlayer* VoiceClient::FindPlayer(int actor) const {
  const auto it = std::find_if(players_.begin(), players_.end(), [actor](const auto& p) { return p.actor == actor; });
  return it != players_.end() ? &*it : nullptr;
}

const TalkStats* VoiceClient::PlayingTalk(int actor) const {
  const auto it = talkers_.find(actor);
  if (it == talkers_.end() || !it->second->buffer || !it->second->buffer->Playing()) return nullptr;
  return &it->second->buffer->Stats();
}

void VoiceClient::Update(double now) {
  SyncRoom();
  // If a tick was due at 10.00 and now is 10.05, the ticks of 10.00, 10.02 and 10.04 run. At 10.60
  // the gap is too long, so a single tick runs and the clock continues from there.
  if (nextTickAt_ < 0.0 || now - nextTickAt_ > kMaxCatchUpSeconds) nextTickAt_ = now;
  while (now >= nextTickAt_) {
    Tick();
    nextTickAt_ += kFrameSeconds;
  }
  // The ticks may have started or ended talks since SyncRoom() filled in these flags.
  for (auto& player : players_) player.speaking = player.isLocal ? transmitting_ : PlayingTalk(player.actor) != nullptr;
}

void VoiceClient::SyncRoom() {
  const realtime::Room* room = realtime_.CurrentRoom();
  const std::string name = room != nullptr ? room->name : std::string();
  // Having no room counts as an empty name, so leaving a room also ends its talks and forgets its
  // mutes.
  if (name != roomName_) {
    // Actor numbers belong to one room: what was known of the last one goes.
    for (auto& [actor, talker] : talkers_) EndTalk(*talker);
    talkers_.clear();
    roomName_ = name;
  }
  // The list is rebuilt on each sync, so pointers from FindPlayer() do not survive an update.
  // Mutes survive because they are copied back from the talkers.
  players_.clear();
  if (room == nullptr) return;
  const int localActor = realtime_.LocalPlayer().actorNumber;
  for (const realtime::Player* player : realtime_.PlayerList()) {
    VoicePlayer entry{player->actorNumber, player->nickName, player->actorNumber == localActor, false, false};
    if (entry.isLocal) {
      if (!localName_.empty()) entry.name = localName_;
    } else {
      auto& talker = talkers_[entry.actor];
      if (!talker) talker = std::make_unique<Talker>();
      talker->actor = entry.actor;
      talker->name = entry.name;
      entry.muted = talker->muted;
    }
    entry.speaking = entry.isLocal ? transmitting_ : PlayingTalk(entry.actor) != nullptr;
    players_.push_back(std::move(entry));
  }
  for (auto it = talkers_.begin(); it != talkers_.end();) {
    if (realtime_.GetPlayer(it->first) == nullptr) {
      // Reported before the erase, while the name and statistics still exist.
      EndTalk(*it->second);
      it = talkers_.erase(it);
    } else {
      ++it;
    }
  }
}

void VoiceClient::Receive(const protocol::VoiceFrame& frame) {
  if (!active_) return;
  const auto it = talkers_.find(frame.sender);
  if (it == talkers_.end()) {
    // Frames of a member this client has not listed yet wait for the next sync.
    if (realtime_.GetPlayer(frame.sender) == nullptr) return;
  }
  auto& talker = talkers_[frame.sender];
  if (!talker) {
    talker = std::make_unique<Talker>();
    talker->actor = frame.sender;
    talker->name = realtime_.GetPlayer(frame.sender)->nickName;
  }
  if (talker->talk && frame.talk < *talker->talk) return;  // a straggler of an earlier talk
  // The talk number is kept after the buffer is gone, so late frames of a finished talk cannot
  // start it again. A newer talk cuts off whatever still plays of the previous one.
  if (!talker->talk || frame.talk > *talker->talk) {
    EndTalk(*talker);
    talker->talk = frame.talk;
    talker->buffer = std::make_unique<JitterBuffer>(settings_.jitterTargetFrames, settings_.silenceTimeoutFrames);
  }
  if (!talker->buffer) return;  // that talk is over
  if (frame.payload.empty()) {
    talker->buffer->Close(frame.sequence);
  } else {
    talker->buffer->Push(frame.sequence, frame.payload);
  }
}

void VoiceClient::EndTalk(Talker& talker) {
  if (!talker.buffer) return;
  const HeardTalk heard{talker.actor, talker.name, talker.buffer->Stats()};
  // The statistics are copied first and the buffer released before the event, so a nested call
  // finds no buffer and the talk is reported once.
  talker.buffer.reset();
  OnTalkEnded.Raise(heard);
}

void VoiceClient::Tick() {
  Transmit();
  Play();
}

void VoiceClient::Transmit() {
  const bool transmit = transmit_ && active_ && input_ != nullptr && realtime_.InRoom();
  if (transmit && !transmitting_) {
    // Whatever is left of the last talk's close goes out before the new talk.
    for (; closesPending_ > 0; --closesPending_) realtime_.SendVoiceFrame(talk_, sequence_, {});
    // Advanced only after the loop above, because those closes still need the old talk number and
    // frame count.
    ++talk_;
    sequence_ = 0;
  }
  if (transmit) {
    // When the input has nothing ready, the sequence number stays put, so receivers see no lost
    // frame.
    if (input_->Read(captured_)) {
      encoder_.Encode(captured_, packet_);
      realtime_.SendVoiceFrame(talk_, sequence_++, packet_);
    }
  } else if (transmitting_) {
    // With three repeats, the first close goes out in this same tick and the others in the next
    // two, unless a new talk starts sooner and flushes them.
    closesPending_ = settings_.closeRepeats;
  }
  transmitting_ = transmit;
  if (closesPending_ > 0 && !transmitting_) {
    realtime_.SendVoiceFrame(talk_, sequence_, {});
    --closesPending_;
  }
}

void VoiceClient::Play() {
  if (!active_) return;
  mixInputs_.clear();
  for (auto& [actor, talker] : talkers_) {
    if (!talker->buffer) continue;
    const JitterBuffer::Tick tick = talker->buffer->Next();
    if (tick.play == JitterBuffer::Play::Wait) continue;
    if (tick.play == JitterBuffer::Play::Finished) {
      // Only the buffer goes; the talker stays in the map, so the iteration remains valid.
      EndTalk(*talker);
      continue;
    }
    if (!talker->decoder) talker->decoder = std::make_unique<VoiceDecoder>();
    switch (tick.play) {
      case JitterBuffer::Play::Packet: talker->decoder->Decode(*tick.payload, talker->frame); break;
      case JitterBuffer::Play::Recover: talker->decoder->Recover(*tick.payload, talker->frame); break;
      default: talker->decoder->Conceal(talker->frame); break;
    }
    // Muted talkers are still decoded, so their talks run on and are reported as usual. The input
    // points at the talker's own frame, which must stay in place until Mix() has run.
    mixInputs_.push_back(MixInput{&talker->frame, 1.0f, talker->muted});
  }
  // This check comes after the loop, so buffers drain and talks end even with no output attached.
  if (output_ == nullptr) return;
  if (mixer_.Mix(mixInputs_, mixed_) > 0) spdlog::debug("{}: voice mix clipped", device_.name());
  output_->Play(mixed_);
}

}  // namespace tavro::voice
