#pragma once

#include <cstddef>
#include <map>

namespace tavro::roomd {

// A room's shared message budget: `rate` messages a second, with bursts of
// one second's worth. Once the room is over it, the heaviest senders are
// refused first: a sender whose recent rate is within its fair share (the
// budget split evenly among the room's members) still gets through, borrowing
// up to one more second's worth, while the others wait until the budget has
// refilled. A flooder thus spends only what the others leave.
class RoomBudget {
 public:
  explicit RoomBudget(double rate) : rate_(rate), tokens_(rate) {}

  // Takes one message of `sender` at `now` (seconds) when the budget allows it.
  bool TryTake(int sender, std::size_t members, double now);
  // Drops what is known of a sender that left.
  void Forget(int sender) { senders_.erase(sender); }

 private:
  // Messages a sender tried to send, decayed with a time constant of one
  // second: about its rate per second.
  struct Load {
    double recent = 0;
    double at = 0;
  };

  double rate_;
  double tokens_;  // below zero while within-share senders borrow
  double last_ = 0;
  std::map<int, Load> senders_;
};

}  // namespace tavro::roomd
