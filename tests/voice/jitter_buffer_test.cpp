#include "platform/voice/jitter_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro::voice {
namespace {

using Play = JitterBuffer::Play;

// A payload that names its frame, so the test can see what plays.
std::vector<std::uint8_t> Frame(int sequence) { return {static_cast<std::uint8_t>(sequence)}; }

// What each tick played, as "p3" (packet 3), "r4" (recovered from packet 4's
// data), "c" (concealed), "." (waiting) or "end".
std::vector<std::string> Drain(JitterBuffer& buffer, int ticks) {
  std::vector<std::string> played;
  for (int i = 0; i < ticks; ++i) {
    const auto tick = buffer.Next();
    switch (tick.play) {
      case Play::Wait: played.push_back("."); break;
      case Play::Packet: played.push_back("p" + std::to_string(tick.payload->front())); break;
      case Play::Recover: played.push_back("r" + std::to_string(tick.payload->front())); break;
      case Play::Conceal: played.push_back("c"); break;
      case Play::Finished: played.push_back("end"); return played;
    }
  }
  return played;
}

TEST(JitterBufferTest, WaitsTheTargetThenPlaysReorderedFramesInSequence) {
  JitterBuffer buffer(2);
  for (int sequence : {1, 0, 3, 2}) EXPECT_TRUE(buffer.Push(sequence, Frame(sequence)));
  buffer.Close(4);
  EXPECT_EQ(Drain(buffer, 10), (std::vector<std::string>{".", ".", "p0", "p1", "p2", "p3", "end"}));
  EXPECT_EQ(buffer.Stats().received, 4);
  EXPECT_EQ(buffer.Stats().concealed, 0);
}

TEST(JitterBufferTest, DropsDuplicatesLateAndImplausibleFrames) {
  JitterBuffer buffer(0);
  ASSERT_TRUE(buffer.Push(0, Frame(0)));
  ASSERT_TRUE(buffer.Push(1, Frame(1)));
  EXPECT_FALSE(buffer.Push(1, Frame(1)));
  EXPECT_EQ(Drain(buffer, 2), (std::vector<std::string>{"p0", "p1"}));
  EXPECT_FALSE(buffer.Push(0, Frame(0)));   // its turn is past
  EXPECT_FALSE(buffer.Push(-1, Frame(0)));  // no such frame
  EXPECT_FALSE(buffer.Push(2 + JitterBuffer::kMaxAhead, Frame(9)));
  EXPECT_EQ(buffer.Stats().duplicates, 1);
  EXPECT_EQ(buffer.Stats().late, 2);
  EXPECT_EQ(buffer.Stats().dropped, 1);
  EXPECT_EQ(buffer.Stats().received, 2);
}

TEST(JitterBufferTest, AMissingFrameIsRecoveredFromTheNextOrConcealed) {
  JitterBuffer buffer(0);
  for (int sequence : {0, 2, 5}) buffer.Push(sequence, Frame(sequence));
  buffer.Close(6);
  // 1 is rebuilt from 2's recovery data; 3 has no successor yet, 4 has 5.
  EXPECT_EQ(Drain(buffer, 10), (std::vector<std::string>{"p0", "r2", "p2", "c", "r5", "p5", "end"}));
  EXPECT_EQ(buffer.Stats().received, 3);
  EXPECT_EQ(buffer.Stats().concealed, 3);
  EXPECT_EQ(buffer.Stats().recovered, 2);
}

TEST(JitterBufferTest, LossAtEitherEndOfATalkIsCountedAgainstItsLength) {
  // Frame 0 lost at the start, 4 and 5 at the end: the close says there were 6.
  JitterBuffer buffer(1);
  for (int sequence : {1, 2, 3}) buffer.Push(sequence, Frame(sequence));
  buffer.Close(6);
  EXPECT_EQ(Drain(buffer, 10), (std::vector<std::string>{".", "r1", "p1", "p2", "p3", "c", "c", "end"}));
  EXPECT_EQ(buffer.Stats().received + buffer.Stats().concealed, 6);

  // A talk whose every frame was lost but the close.
  JitterBuffer silent(1);
  silent.Close(5);
  EXPECT_EQ(Drain(silent, 3), (std::vector<std::string>{"end"}));
  EXPECT_EQ(silent.Stats().concealed, 5);
}

TEST(JitterBufferTest, ALostCloseEndsTheTalkAfterSilenceWithoutCountingTheGuesses) {
  JitterBuffer buffer(0, 3);
  for (int sequence : {0, 1}) buffer.Push(sequence, Frame(sequence));
  EXPECT_EQ(Drain(buffer, 10), (std::vector<std::string>{"p0", "p1", "c", "c", "end"}));
  EXPECT_EQ(buffer.Stats().received, 2);
  EXPECT_EQ(buffer.Stats().concealed, 0);
  EXPECT_FALSE(buffer.Push(2, Frame(2)));

  // A close that claims far more frames than were heard is not believed.
  JitterBuffer boasted(0, 3);
  boasted.Push(0, Frame(0));
  boasted.Close(1'000'000);
  EXPECT_EQ(Drain(boasted, 10), (std::vector<std::string>{"p0", "c", "c", "end"}));
}

TEST(JitterBufferTest, ATalkJoinedInTheMiddleStartsAtTheFirstFrameHeard) {
  JitterBuffer buffer(0);
  buffer.Push(40, Frame(40));
  buffer.Push(41, Frame(41));
  EXPECT_EQ(Drain(buffer, 2), (std::vector<std::string>{"p40", "p41"}));
  EXPECT_EQ(buffer.Stats().concealed, 0);
}

}  // namespace
}  // namespace tavro::voice
