/*
 * Decides whether a room's budget covers one more message, from a shared token count and a
 * decaying load per sender.
 */
#include "services/roomd/room_budget.h"

#include <algorithm>
#include <cmath>

namespace tavro::roomd {

bool RoomBudget::TryTake(int sender, std::size_t members, double now) {
  if (now > last_) {
    tokens_ = std::min(rate_, tokens_ + (now - last_) * rate_);
    last_ = now;
  }
  Load& load = senders_[sender];
  // Refused attempts count too, so a flooder's load stays high while it keeps trying.
  load.recent = load.recent * std::exp(-std::max(0.0, now - load.at)) + 1;
  load.at = now;
  const double fairShare = rate_ / static_cast<double>(std::max<std::size_t>(members, 1));
  // With a rate of 100 and 5 members the share is 20. A sender at 15 still gets through with no
  // tokens left, until the count would fall below -100.
  const bool admitted = tokens_ >= 1 || (load.recent <= fairShare && tokens_ - 1 >= -rate_);
  if (admitted) tokens_ -= 1;
  return admitted;
}

}  // namespace tavro::roomd
