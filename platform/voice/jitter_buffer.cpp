/*
 * Reorders one talk's frames by sequence number and decides at each tick what the decoder should
 * do. Push() and Close() only file what arrived; Next() alone moves playback on, one sequence per
 * tick once it has begun. Finishing is final: it empties the buffer, and frames pushed later count
 * as late.
 */
#include "platform/voice/jitter_buffer.h"

#include <algorithm>
#include <utility>

namespace tavro::voice {

JitterBuffer::JitterBuffer(int targetFrames, int silenceTimeoutFrames)
    : targetFrames_(targetFrames), silenceTimeoutFrames_(silenceTimeoutFrames) {}

bool JitterBuffer::Push(int sequence, std::vector<std::uint8_t> payload) {
  if (finished_ || sequence < 0 || (frameCount_ && sequence >= *frameCount_)) {
    ++stats_.late;
    return false;
  }
  if (next_ && sequence < *next_) {
    ++stats_.late;
    return false;
  }
  // Before playback begins, the lowest frame held stands in for the playback position. With 10 as
  // base, 59 is accepted and 60 dropped.
  const int base = next_.value_or(frames_.empty() ? sequence : frames_.begin()->first);
  if (sequence - base >= kMaxAhead) {
    ++stats_.dropped;
    return false;
  }
  if (!frames_.emplace(sequence, std::move(payload)).second) {
    ++stats_.duplicates;
    return false;
  }
  arrivedSinceTick_ = true;
  highest_ = std::max(highest_.value_or(sequence), sequence);
  return true;
}

void JitterBuffer::Close(int frameCount) {
  // The first accepted count stands, so repeated closes change nothing.
  if (frameCount_ || frameCount < 0 || (highest_ && frameCount - *highest_ > kMaxAhead)) return;
  frameCount_ = frameCount;
  frames_.erase(frames_.lower_bound(frameCount), frames_.end());
}

JitterBuffer::Tick JitterBuffer::Finish() {
  finished_ = true;
  frames_.clear();
  return {Play::Finished, nullptr};
}

JitterBuffer::Tick JitterBuffer::Next() {
  if (finished_) return {Play::Finished, nullptr};
  const bool arrived = std::exchange(arrivedSinceTick_, false);
  if (!next_) {
    if (frames_.empty()) {
      // Closed before a single frame got through: every frame of it was lost.
      if (frameCount_) {
        stats_.concealed += *frameCount_;
        return Finish();
      }
      return {Play::Wait, nullptr};
    }
    // With a target of 2, two ticks wait and the third plays.
    if (++waited_ <= targetFrames_) return {Play::Wait, nullptr};
    const int first = frames_.begin()->first;
    // A first frame of 3 starts playback at 0, with 0 to 2 treated as lost; a first frame of 6
    // starts at 6.
    next_ = first <= kMaxLeadingLoss ? 0 : first;
  }
  if (frameCount_ && *next_ >= *frameCount_) return Finish();

  const int sequence = (*next_)++;
  if (const auto it = frames_.find(sequence); it != frames_.end()) {
    // Moved out of the map so that the returned pointer outlives the erase.
    playing_ = std::move(it->second);
    frames_.erase(it);
    ++stats_.received;
    silentTicks_ = 0;
    trailingConcealed_ = 0;
    return {Play::Packet, &playing_};
  }
  if (frames_.empty() && !frameCount_) {
    // Nothing buffered and no close seen: frames lost, or a close that was
    // lost. A long enough silence ends the talk, without counting the
    // frames guessed since the last one heard, which may never have been sent.
    silentTicks_ = arrived ? 0 : silentTicks_ + 1;
    if (silentTicks_ >= silenceTimeoutFrames_) {
      // With a timeout of 10, nine guessed frames are taken back on the tenth silent tick.
      stats_.concealed -= trailingConcealed_;
      return Finish();
    }
    ++trailingConcealed_;
  } else {
    silentTicks_ = 0;
    trailingConcealed_ = 0;
  }
  ++stats_.concealed;
  if (const auto it = frames_.find(sequence + 1); it != frames_.end()) {
    ++stats_.recovered;
    // The next frame stays in the map, as it is still due as its own packet on the following tick.
    return {Play::Recover, &it->second};
  }
  return {Play::Conceal, nullptr};
}

}  // namespace tavro::voice
