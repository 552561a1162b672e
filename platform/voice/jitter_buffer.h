#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tavro::voice {

// What happened to the frames of one talk (one push-to-talk press).
struct TalkStats {
  int received = 0;    // played from their own packet
  int concealed = 0;   // lost: rebuilt from the next packet's recovery data or guessed
  int recovered = 0;   // of the concealed, those rebuilt from recovery data
  int late = 0;        // arrived after their turn to play; dropped
  int duplicates = 0;  // arrived twice; the copy dropped
  int dropped = 0;     // too far ahead of playback to be believed; dropped
};

// One talk's frames on their way from the network to the speaker: they are
// held until `targetFrames` ticks after the first arrives (absorbing network
// jitter), then one is played per 20 ms tick in sequence order. A frame that
// is missing at its turn is rebuilt from the next frame's recovery data when
// that has arrived, or else concealed.
class JitterBuffer {
 public:
  enum class Play : std::uint8_t {
    Wait,      // nothing to play yet
    Packet,    // decode `payload`
    Recover,   // rebuild the frame from the recovery data of `payload`, the next frame
    Conceal,   // guess the frame
    Finished,  // the talk is over; nothing more will play
  };
  struct Tick {
    Play play = Play::Wait;
    const std::vector<std::uint8_t>* payload = nullptr;  // valid until the next call
  };

  // How many frames ahead of playback a frame may arrive (1 s).
  static constexpr int kMaxAhead = 50;
  // A talk whose first frame arrives this far in started before it was heard:
  // playback starts at that frame instead of concealing all before it.
  static constexpr int kMaxLeadingLoss = 5;

  explicit JitterBuffer(int targetFrames = 2, int silenceTimeoutFrames = 10);

  // A frame of the talk arrived. False when it was dropped (late, a
  // duplicate, or implausibly far ahead).
  bool Push(int sequence, std::vector<std::uint8_t> payload);
  // The talk was closed after `frameCount` frames. A count implausibly far
  // beyond the frames heard is ignored: playback would conceal until it.
  void Close(int frameCount);
  // One 20 ms playback tick.
  Tick Next();

  // Playback has begun and the talk is not over.
  [[nodiscard]] bool Playing() const { return next_.has_value() && !finished_; }
  [[nodiscard]] const TalkStats& Stats() const { return stats_; }

 private:
  Tick Finish();

  int targetFrames_;
  int silenceTimeoutFrames_;
  std::map<int, std::vector<std::uint8_t>> frames_;
  std::optional<int> next_;        // sequence to play at the next tick, once playback began
  std::optional<int> frameCount_;  // known once the talk was closed
  std::optional<int> highest_;     // the highest sequence taken in
  int waited_ = 0;                 // ticks since the first frame arrived, before playback
  int silentTicks_ = 0;            // ticks with nothing buffered and nothing arriving
  int trailingConcealed_ = 0;      // concealed since the buffer ran dry
  bool arrivedSinceTick_ = false;
  bool finished_ = false;
  std::vector<std::uint8_t> playing_;
  TalkStats stats_;
};

}  // namespace tavro::voice
