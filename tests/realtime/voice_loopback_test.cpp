// Push-to-talk voice end to end: capture, Opus, the room service and back out
// of a speaker on another device.
#include "platform/engine/device.h"
#include "platform/voice/audio_output.h"
#include "platform/voice/test_signal_input.h"
#include "platform/voice/voice_client.h"

#include "cluster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>

namespace tavro::realtime::testing {
namespace {

using voice::AudioFrame;
using voice::TestSignalInput;

// A speaker that remembers when it played what.
class TimedOutput final : public voice::AudioOutput {
 public:
  // Holds a reference to the caller's clock, not a copy, so Play stamps each frame with the time
  // at the moment of the call. The clock must outlive the output.
  explicit TimedOutput(const double& now) : now_(now) {}
  void Play(const AudioFrame& frame) override { played.emplace_back(now_, frame); }
  std::vector<std::pair<double, AudioFrame>> played;

 private:
  const double& now_;
};

// Exact zeros are required: one non-zero sample makes the frame count as sound.
bool Silent(const AudioFrame& frame) {
  return std::all_of(frame.begin(), frame.end(), [](std::int16_t s) { return s == 0; });
}

// `net` is borrowed from the cluster; the phone owns the rest. `heard` is filled through a
// callback that captures the phone's address, so a Phone has to stay where it is once it is
// listening.
struct Phone {
  Device* net = nullptr;
  std::unique_ptr<engine::Device> device;
  std::unique_ptr<voice::VoiceClient> voice;
  std::unique_ptr<TimedOutput> speaker;
  std::vector<voice::HeardTalk> heard;
  engine::Subscription listening;
};

// Three phones on one simulated network. The fixture's `now` is the clock for both capture and
// playback times, which makes their difference a true delay.
class VoiceLoopbackTest : public ::testing::Test {
 protected:
  // Must be called once, before Talk or Step, because the phones and the cluster do not exist
  // until then.
  void SetUpCluster(protocol::LinkConditions link, std::uint32_t seed = 3) {
    cluster = std::make_unique<Cluster>(link, seed);
    for (const char* name : {"A", "B", "C"}) {
      // Map entries keep their address when others are inserted, so the callback below can hold a
      // reference to this one while B and C are added.
      Phone& phone = phones[name];
      phone.net = &cluster->Connected(name);
      phone.device = std::make_unique<engine::Device>(engine::DeviceOptions{.name = name});
      phone.voice = std::make_unique<voice::VoiceClient>(*phone.device, *phone.net->client);
      phone.speaker = std::make_unique<TimedOutput>(now);
      phone.voice->SetOutput(phone.speaker.get());
      phone.listening =
          phone.voice->OnTalkEnded.Subscribe([&phone](const voice::HeardTalk& talk) { phone.heard.push_back(talk); });
    }
    // A and B share a room; C sits alone in another and shows whether sound leaks across rooms.
    cluster->Gather("R1", *phones["A"].net, {phones["B"].net});
    cluster->Gather("R2", *phones["C"].net, {});
    phones["A"].voice->SetInput(&signal);
  }

  // The order matters: the network moves first, then `now` is brought up to date, then the voice
  // clients run, so whatever they play is stamped with this step's time.
  void Step() {
    cluster->Step();
    now = cluster->Now();
    for (auto& [name, phone] : phones) phone.voice->Update(now);
  }

  // Holds the push-to-talk button for `frames` frames of the signal, then lets go
  // and waits a second for the tail to play out.
  void Talk(int frames) {
    // FramesRead counts from the creation of `signal`, so a second Talk on a used signal would
    // stop early or not start. Tests that talk twice assign a new signal first.
    phones["A"].voice->SetTransmit(true);
    while (signal.FramesRead() < frames) {
      const int before = signal.FramesRead();
      Step();
      // One step may read several frames or none; each frame read gets an entry with this step's
      // time, keeping index and frame number equal.
      for (int k = before; k < signal.FramesRead(); ++k) captureTimes.push_back(now);
    }
    phones["A"].voice->SetTransmit(false);
    for (int i = 0; i < 60; ++i) Step();
  }

  double now = 0;
  // Declared before `phones` and therefore destroyed after them, since the voice clients are built
  // on clients that belong to the cluster.
  std::unique_ptr<Cluster> cluster;
  std::map<std::string, Phone> phones;
  TestSignalInput signal;
  std::vector<double> captureTimes;  // of each frame of the signal
};

TEST_F(VoiceLoopbackTest, TheListenerPlaysTheTalkersFramesInOrderAfterAShortSteadyDelay) {
  SetUpCluster({0.03, 0.0, 0.0});
  Phone& b = phones["B"];
  phones["A"].voice->SetTransmit(true);
  // A brief first talk checks the speaking flag on A's own side. The 30 steps after release let it
  // drain before the records are cleared.
  Step();
  Step();
  EXPECT_TRUE(phones["A"].voice->FindPlayer(phones["A"].net->client->LocalPlayer().actorNumber)->speaking);
  phones["A"].voice->SetTransmit(false);
  for (int i = 0; i < 30; ++i) Step();
  // Assigned in place, so the pointer given to SetInput stays valid while the frame count restarts
  // at zero.
  signal = TestSignalInput();
  captureTimes.clear();
  b.speaker->played.clear();
  b.heard.clear();
  Talk(150);

  // The frames B played from A's first one on: the j-th is A's frame j.
  const auto first = std::find_if(b.speaker->played.begin(), b.speaker->played.end(),
                                  [](const auto& entry) { return !Silent(entry.second); });
  ASSERT_NE(first, b.speaker->played.end()) << "B heard nothing";
  std::vector<double> delays;
  for (int j = 0; j < 150; ++j) {
    const auto& [playedAt, frame] = *(first + j);
    const auto tone = TestSignalInput::Identify(frame);
    ASSERT_TRUE(tone.has_value()) << "frame " << j << " played silent";
    // The first three frames need only be audible; from the fourth on, the tone must match the
    // frame's place in the cycle, which catches lost, repeated or swapped frames.
    if (j >= 3) {
      EXPECT_EQ(*tone, j % TestSignalInput::kCycle) << "frame " << j;
    }
    delays.push_back(playedAt - captureTimes[static_cast<std::size_t>(j)]);
  }
  const auto [shortest, longest] = std::minmax_element(delays.begin(), delays.end());
  const double mean = std::accumulate(delays.begin(), delays.end(), 0.0) / static_cast<double>(delays.size());
  // 30 ms on the wire, 40 ms in the jitter buffer, up to a frame of each side's
  // step and tick alignment.
  EXPECT_GT(*shortest, 0.07);
  EXPECT_LT(*longest, 0.15);
  EXPECT_LT(*longest - *shortest, 0.025) << "the delay drifts";
  RecordProperty("capture_to_play_ms", static_cast<int>(mean * 1000));
  std::printf("capture-to-play delay: mean %.1f ms, %.1f..%.1f ms\n", mean * 1000, *shortest * 1000, *longest * 1000);

  // The warm-up talk was cleared from `heard`, so exactly one report of 150 frames remains.
  ASSERT_EQ(b.heard.size(), 1u);
  EXPECT_EQ(b.heard[0].name, "A");
  EXPECT_EQ(b.heard[0].stats.received, 150);
  EXPECT_EQ(b.heard[0].stats.concealed, 0);
  EXPECT_TRUE(std::all_of(phones["C"].speaker->played.begin(), phones["C"].speaker->played.end(),
                          [](const auto& entry) { return Silent(entry.second); }))
      << "C is in another room";
  EXPECT_TRUE(phones["C"].heard.empty());
}

TEST_F(VoiceLoopbackTest, UnderLossEveryFrameSentIsPlayedOrConcealed) {
  SetUpCluster({0.04, 0.01, 0.05}, 11);
  Talk(250);
  const auto& heard = phones["B"].heard;
  ASSERT_EQ(heard.size(), 1u);
  // Each sent frame has to be counted once, either as received or as concealed.
  EXPECT_EQ(heard[0].stats.received + heard[0].stats.concealed, 250);
  // Without a single concealed frame the sum above would prove nothing about loss. At a rate of
  // 0.05, 250 frames lose about 12 in one pass over the link and about 24 in two, so 40 leaves
  // room for chance.
  EXPECT_GT(heard[0].stats.concealed, 0);
  EXPECT_LT(heard[0].stats.concealed, 40);
}

TEST_F(VoiceLoopbackTest, MutedOrInactiveListenersPlaySilence) {
  SetUpCluster({0.03, 0.0, 0.0});
  Phone& b = phones["B"];
  EXPECT_FALSE(b.voice->MutePlayer("nobody", true));
  ASSERT_TRUE(b.voice->MutePlayer("A", true));
  Talk(50);
  EXPECT_TRUE(std::all_of(b.speaker->played.begin(), b.speaker->played.end(),
                          [](const auto& entry) { return Silent(entry.second); }));
  ASSERT_EQ(b.heard.size(), 1u) << "a muted talker is still heard of, just not played";

  // Unmuted first, so that the lack of playback below can come only from being inactive.
  b.voice->MutePlayer("A", false);
  b.voice->SetActive(false);
  b.speaker->played.clear();
  signal = TestSignalInput();
  Talk(50);
  // Stricter than the muted case: an inactive client does not call Play at all, not even with
  // silent frames. The single report left in `heard` is the one from the muted talk.
  EXPECT_TRUE(b.speaker->played.empty());
  EXPECT_EQ(b.heard.size(), 1u);
}

}  // namespace
}  // namespace tavro::realtime::testing
