#pragma once

#include "protocol/messages.h"
#include "services/roomd/room.h"
#include "services/roomd/token_bucket.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavro::roomd {

// Limits on private messages relayed between connections.
struct PrivateMessageLimits {
  std::size_t maxCharacters = 1000;  // Unicode code points of one message
  double perMinute = 20;             // messages one connection may send: rate and burst
  std::size_t maxAcceptedSenders = 1000;
};

// Who receives a private message sent to a backend player id. A connection
// receives messages only once it said whom it accepts them from (its own
// friends), so the sender can never vouch for itself; until then its player
// counts as not reachable here.
class PrivateMessageRelay {
 public:
  explicit PrivateMessageRelay(PrivateMessageLimits limits) : limits_(limits) {}

  struct Outcome {
    protocol::PrivateMessageStatus status = protocol::PrivateMessageStatus::Refused;
    std::string reason;
    std::optional<PeerId> recipient;  // when delivered
  };

  // Replaces what `peer` (player `playerId`) accepts; false when the list is too long.
  bool SetAcceptedSenders(PeerId peer, const std::string& playerId, const std::vector<std::string>& senders);
  // Where a message from `sender` (player `senderId`) to player `to` goes, at
  // service time `now`; counts it against the sender's rate.
  Outcome Route(PeerId sender, const std::string& senderId, const std::string& to, const std::string& text, double now);
  // The connection is gone.
  void Forget(PeerId peer);

 private:
  struct Recipient {
    std::string playerId;
    std::unordered_set<std::string> accepted;
  };
  PrivateMessageLimits limits_;
  std::unordered_map<PeerId, Recipient> recipients_;
  std::unordered_map<std::string, PeerId> byPlayer_;
  std::unordered_map<PeerId, TokenBucket> senders_;
};

}  // namespace tavro::roomd
