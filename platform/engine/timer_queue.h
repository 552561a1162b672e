#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/engine/time.h"

namespace tavro::engine {

// A binary min-heap of (due time, sequence number, payload). Entries come out
// by due time, and in push order for equal times. The payload is a small
// number the owner maps to its callback, so the heap moves only 24-byte PODs.
class TimerQueue {
 public:
  struct Entry {
    double due;
    std::uint64_t sequence;
    std::uint64_t payload;
  };

  void Push(double due, std::uint64_t payload) {
    heap_.push_back(Entry{due, nextSequence_++, payload});
    std::push_heap(heap_.begin(), heap_.end(), Later);
  }

  // The sequence number the next Push will get. Taking it before running due
  // entries and passing it as `sequenceLimit` keeps entries pushed meanwhile
  // for a later pass.
  [[nodiscard]] std::uint64_t nextSequence() const { return nextSequence_; }

  // Pops the earliest entry that is due at `now` and was pushed before
  // `sequenceLimit`; false when there is none.
  bool PopDue(double now, std::uint64_t sequenceLimit, Entry& out) {
    if (heap_.empty()) return false;
    const Entry& top = heap_.front();
    if (top.due > now + kTimeEpsilon || top.sequence >= sequenceLimit) return false;
    std::pop_heap(heap_.begin(), heap_.end(), Later);
    out = heap_.back();
    heap_.pop_back();
    return true;
  }

  [[nodiscard]] bool empty() const { return heap_.empty(); }
  [[nodiscard]] std::size_t size() const { return heap_.size(); }
  void Clear() { heap_.clear(); }
  void Reserve(std::size_t count) { heap_.reserve(count); }

 private:
  static bool Later(const Entry& a, const Entry& b) { return a.due != b.due ? a.due > b.due : a.sequence > b.sequence; }

  std::vector<Entry> heap_;
  std::uint64_t nextSequence_ = 0;
};

}  // namespace tavro::engine
