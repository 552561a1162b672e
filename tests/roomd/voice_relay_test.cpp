// Voice frames through the service core: who hears them and what they cost.
#include "services/roomd/room_service.h"

#include "protocol/codec.h"
#include "services/roomd/service_metrics.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace tavro::roomd {
namespace {

using namespace protocol;

class VoiceSink final : public PeerSink {
 public:
  // Voice frames each peer received, with the channel they came on.
  std::map<PeerId, std::vector<std::pair<Channel, VoiceFrame>>> voice;

  void Send(PeerId peer, Channel channel, const Packet& packet) override {
    if (const auto* frame = std::get_if<VoiceFrame>(&(voiceScratch_ = Decode(*packet)))) {
      voice[peer].emplace_back(channel, *frame);
    }
  }
  void Close(PeerId) override {}

 private:
  Message voiceScratch_;
};

class VoiceRelayTest : public ::testing::Test {
 protected:
  VoiceRelayTest() {
    RoomServiceSettings settings;
    settings.verifyTickets = false;
    settings.peerVoiceBytesPerSecond = 1000;
    service = std::make_unique<RoomService>(settings, sink);
  }

  PeerId Connect(const std::string& name) {
    const PeerId peer = nextPeer++;
    service->OnConnect(peer, "10.0.0.1:4000");
    SendReliable(peer, Hello{"", name, name, "v1"});
    return peer;
  }

  // Connects `name` into `room`, creating it when it is new.
  PeerId InRoom(const std::string& name, const std::string& room) {
    const PeerId peer = Connect(name);
    if (rooms.insert(room).second) {
      SendReliable(peer, CreateRoom{room, 0, true, true, {}, {}, {}, ""});
    } else {
      SendReliable(peer, JoinRoom{room, {}, ""});
    }
    return peer;
  }

  void SendReliable(PeerId peer, const Message& message) {
    service->OnMessage(peer, Channel::Reliable, Encode(message));
  }
  void Talk(PeerId peer, int sequence, std::size_t payloadBytes = 60, Channel channel = Channel::Unreliable) {
    service->OnMessage(peer, channel, Encode(VoiceFrame{0, 1, sequence, Bytes(payloadBytes, 0x48)}));
  }

  VoiceSink sink;
  std::unique_ptr<RoomService> service;
  std::set<std::string> rooms;
  PeerId nextPeer = 1;
};

TEST_F(VoiceRelayTest, AFrameReachesOnlyTheOtherMembersOfTheTalkersRoomStampedByTheService) {
  const PeerId a = InRoom("A", "R1");  // actor 1
  const PeerId b = InRoom("B", "R1");  // actor 2
  const PeerId c = InRoom("C", "R2");
  const PeerId lobby = Connect("D");
  // The frame claims nothing about its talker: the service says who it was.
  service->OnMessage(b, Channel::Unreliable, Encode(VoiceFrame{0, 3, 7, {0x48, 1}}));

  ASSERT_EQ(sink.voice[a].size(), 1u);
  EXPECT_EQ(sink.voice[a][0].first, Channel::Unreliable);
  EXPECT_EQ(sink.voice[a][0].second, (VoiceFrame{2, 3, 7, {0x48, 1}}));
  EXPECT_TRUE(sink.voice[b].empty()) << "never back to the talker";
  EXPECT_TRUE(sink.voice[c].empty()) << "never into another room";

  Talk(lobby, 0);  // outside any room: nobody hears it
  for (PeerId peer : {a, b, c}) EXPECT_EQ(sink.voice[peer].size(), peer == a ? 1u : 0u);
  EXPECT_EQ(service->Stats().voiceFramesIn, 2u);
}

TEST_F(VoiceRelayTest, AFrameClaimingAnotherTalkerReachesTheOthersStampedWithTheRealOne) {
  const PeerId a = InRoom("A", "R1");  // actor 1
  const PeerId b = InRoom("B", "R1");  // actor 2
  const PeerId c = InRoom("C", "R1");  // actor 3
  // B speaks in A's name, then in C's: nobody hears A or C talking.
  service->OnMessage(b, Channel::Unreliable, Encode(VoiceFrame{1, 4, 0, {0x48, 1}}));
  service->OnMessage(b, Channel::Unreliable, Encode(VoiceFrame{3, 4, 1, {0x48, 2}}));

  for (PeerId listener : {a, c}) {
    ASSERT_EQ(sink.voice[listener].size(), 2u);
    EXPECT_EQ(sink.voice[listener][0].second, (VoiceFrame{2, 4, 0, {0x48, 1}}));
    EXPECT_EQ(sink.voice[listener][1].second, (VoiceFrame{2, 4, 1, {0x48, 2}}));
  }
  EXPECT_TRUE(sink.voice[b].empty());
}

TEST_F(VoiceRelayTest, FramesBeyondTheVoiceBudgetAreDroppedAndCountedWithoutTouchingGameTraffic) {
  const PeerId a = InRoom("A", "R1");
  const PeerId b = InRoom("B", "R1");
  // A thousand bytes a second with a one-second burst: 100-byte frames, so
  // about ten go through before the budget is spent.
  for (int sequence = 0; sequence < 20; ++sequence) Talk(a, sequence, 90);
  const std::size_t heard = sink.voice[b].size();
  EXPECT_GE(heard, 8u);
  EXPECT_LE(heard, 11u);
  EXPECT_EQ(service->Stats().voiceOverBudget, 20u - heard);
  EXPECT_EQ(service->Stats().overRate, 0u) << "voice pays its own budget, not the message buckets";
  EXPECT_EQ(service->Stats().faultDisconnects, 0u);

  // The budget refills with time.
  service->Tick(1.0);
  Talk(a, 20, 90);
  EXPECT_EQ(sink.voice[b].size(), heard + 1);

  ServiceMetrics metrics;
  metrics.stats = service->Stats();
  const std::string text = RenderPrometheus(metrics);
  EXPECT_NE(text.find("cause=\"voice_over_budget\"} " + std::to_string(20u - heard)), std::string::npos);
  EXPECT_NE(text.find("tavro_roomd_voice_frames_received_total " + std::to_string(heard + 1)), std::string::npos);
}

TEST_F(VoiceRelayTest, AFloodOfTinyFramesIsCutToTheFrameBudgetWhileANormalTalkerPasses) {
  // The byte budget a deployment runs with; the frame budget is twice a talker's 50 a second.
  RoomServiceSettings settings;
  settings.verifyTickets = false;
  ASSERT_EQ(settings.peerVoiceFramesPerSecond, 100.0);
  service = std::make_unique<RoomService>(settings, sink);
  const PeerId flooder = InRoom("A", "R1");  // actor 1
  const PeerId talker = InRoom("B", "R1");   // actor 2
  const PeerId listener = InRoom("C", "R1");

  // Two seconds: the talker sends its 50 frames a second, the flooder twenty
  // one-byte frames every 20 ms, a thousand a second and within the byte budget
  // for most of them.
  int flooded = 0;
  for (int tick = 0; tick < 100; ++tick) {
    service->Tick(tick * 0.02);
    Talk(talker, tick);
    for (int i = 0; i < 20; ++i, ++flooded) Talk(flooder, flooded, 1);
  }
  std::map<int, int> heard;  // frames the listener heard, by talker
  for (const auto& [channel, frame] : sink.voice[listener]) ++heard[frame.sender];

  EXPECT_EQ(heard[2], 100) << "a talker's frames all pass";
  // A burst of 100, then 100 a second for the 1.98 s the test runs.
  EXPECT_GE(heard[1], 290);
  EXPECT_LE(heard[1], 300);
  EXPECT_EQ(service->Stats().voiceOverBudget, static_cast<std::uint64_t>(flooded - heard[1]));
  EXPECT_EQ(service->Stats().faultDisconnects, 0u);
}

TEST_F(VoiceRelayTest, MisusedOrMalformedVoiceIsDroppedAsAFault) {
  const PeerId a = InRoom("A", "R1");
  const PeerId b = InRoom("B", "R1");
  const std::uint64_t malformedBefore = service->Stats().malformed;
  Talk(a, 0, 60, Channel::Reliable);  // voice belongs on the unreliable channel
  Talk(a, -1);                        // no such frame number
  // The retired type code of the relayed voice frame is no message any more.
  Bytes retired = Encode(VoiceFrame{2, 1, 0, {0x48}});
  retired[1] = kRetiredTypeCodes[0];
  service->OnMessage(a, Channel::Unreliable, retired);
  // A voice frame cut short.
  Bytes cut = Encode(VoiceFrame{0, 1, 0, Bytes(60, 0x48)});
  cut.resize(cut.size() - 5);
  service->OnMessage(a, Channel::Unreliable, cut);
  // Larger than a datagram may be.
  Talk(a, 1, 1300);

  EXPECT_TRUE(sink.voice[b].empty());
  EXPECT_EQ(service->Stats().malformed - malformedBefore, 4u);
  EXPECT_EQ(service->Stats().oversized, 1u);
}

}  // namespace
}  // namespace tavro::roomd
