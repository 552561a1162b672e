/*
 * Decides whether a private message may go out and to which connection, without sending anything
 * itself. Route checks the text, the sender's rate and the recipient's own list, in that order.
 * SetAcceptedSenders and Forget keep two maps in step, one from connection to its list and one
 * from player id to connection. A sender's rate bucket lives until Forget is called for that
 * connection.
 */
#include "services/roomd/private_message_relay.h"

namespace tavro::roomd {

namespace {

using protocol::PrivateMessageStatus;

// The code points of well-formed UTF-8 text; none for anything else.
std::optional<std::size_t> CodePoints(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
      length = 1;
      point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      point = lead & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      // Continuation bytes add six bits each: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
      point = (point << 6) | (next & 0x3F);
    }
    // Indexed by sequence length, this holds the lowest code point that needs that many bytes. C0
    // AF decodes to 0x2F, below the 0x80 of a two-byte form, and is refused as an overlong
    // spelling. Surrogates and values above 0x10FFFF are refused too.
    constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kShortest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
    i += length;
  }
  return count;
}

PrivateMessageRelay::Outcome Refused(std::string reason) {
  return {PrivateMessageStatus::Refused, std::move(reason), std::nullopt};
}

}  // namespace

bool PrivateMessageRelay::SetAcceptedSenders(PeerId peer, const std::string& playerId,
                                             const std::vector<std::string>& senders) {
  // Checked before the map is touched, so a list that is too long leaves the previous one in
  // force.
  if (senders.size() > limits_.maxAcceptedSenders) return false;
  Recipient& recipient = recipients_[peer];
  recipient.playerId = playerId;
  recipient.accepted = std::unordered_set<std::string>(senders.begin(), senders.end());
  // The latest connection to send a list for a player takes over that player's messages.
  byPlayer_[playerId] = peer;
  return true;
}

PrivateMessageRelay::Outcome PrivateMessageRelay::Route(PeerId sender, const std::string& senderId,
                                                        const std::string& to, const std::string& text, double now) {
  const std::optional<std::size_t> characters = CodePoints(text);
  if (!characters) return Refused("the message is not valid UTF-8 text");
  if (*characters == 0) return Refused("the message is empty");
  if (*characters > limits_.maxCharacters) {
    return Refused("a message holds at most " + std::to_string(limits_.maxCharacters) + " characters");
  }
  if (to == senderId) return Refused("a message cannot be sent to oneself");
  // The bucket is made at the sender's first well-formed message. The default of 20 a minute
  // refills one message every 3 seconds. Messages refused above cost nothing, while those to an
  // offline or unwilling player are charged.
  auto bucket = senders_.try_emplace(sender, limits_.perMinute / 60.0, limits_.perMinute).first;
  if (!bucket->second.TryTake(1, now)) return Refused("too many messages sent, wait a little");
  const auto found = byPlayer_.find(to);
  if (found == byPlayer_.end()) return {PrivateMessageStatus::RecipientOffline, {}, std::nullopt};
  if (!recipients_.at(found->second).accepted.contains(senderId)) {
    return Refused("the player does not take messages from you");
  }
  return {PrivateMessageStatus::Delivered, {}, found->second};
}

void PrivateMessageRelay::Forget(PeerId peer) {
  senders_.erase(peer);
  const auto recipient = recipients_.find(peer);
  if (recipient == recipients_.end()) return;
  // Another connection of the same player may have taken this entry over, and its messages must
  // keep arriving, so it is erased only while it still names this peer.
  if (const auto owner = byPlayer_.find(recipient->second.playerId);
      owner != byPlayer_.end() && owner->second == peer) {
    byPlayer_.erase(owner);
  }
  recipients_.erase(recipient);
}

}  // namespace tavro::roomd
