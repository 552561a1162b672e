#pragma once

#include "protocol/session_ticket.h"
#include "services/roomd/private_message_relay.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavro::roomd {

class PlayRecordSink;

// Limits and identity checks of the room service. Every limit is a setting so
// deployments and tests can tune them.
struct RoomServiceSettings {
  std::size_t maxReliableMessageBytes = 4 * 1024;
  std::size_t maxDatagramBytes = 1200;
  std::size_t maxRoomPropertyBytes = 16 * 1024;    // encoded keys and values of one room's table
  std::size_t maxPlayerPropertyBytes = 16 * 1024;  // the same bound for each player's table
  std::size_t maxBufferedPerRoom = 256;            // instantiations and calls buffered on their objects
  // Calls buffered on the scene's own objects outlive their senders, so they
  // have a bound of their own and can never crowd out a later character.
  std::size_t maxBufferedSceneCalls = 64;
  double peerMessagesPerSecond = 60;  // token bucket per peer: rate and burst
  double peerBytesPerSecond = 16'000;
  double roomMessagesPerSecond = 1000;
  // Voice frames pay into a byte budget of their own per peer (bursts of one
  // second's worth) instead of the message buckets above: one talker's 50
  // frames a second (about 3.6 KB at 24 kbit/s) would crowd out its game
  // traffic there. Frames beyond it are dropped.
  double peerVoiceBytesPerSecond = 6 * 1024;
  // Voice frames also count against a frame budget per peer (rate and burst):
  // twice a talker's 50 a second, so tiny frames cannot slip through the byte
  // budget by the thousand to be fanned out to the whole room. Frames beyond
  // it are dropped as well.
  double peerVoiceFramesPerSecond = 2 * 50;
  int faultLimit = 20;  // dropped messages within faultWindowSeconds before the peer is cut off
  double faultWindowSeconds = 5;
  double helloTimeoutSeconds = 2;  // a connection must introduce itself within this time
  std::size_t maxAppVersionBytes = 64;
  // Application versions served at once; each has its own lobby, which ends
  // with the last connection of that version.
  std::size_t maxAppVersions = 64;

  // Session tickets are checked against this key. Turning verification off
  // (local development only) makes the service trust the names a client sends.
  bool verifyTickets = true;
  std::optional<protocol::TicketPublicKey> ticketKey;
  // Wall clock for ticket expiry, unix seconds; the system clock when empty.
  std::function<std::int64_t()> unixNow;

  // Where the records of play the backend pays for go (round ends, players'
  // stays in rooms of a mode); nothing is recorded when empty.
  std::shared_ptr<PlayRecordSink> playRecords;
  // A player's stay is recorded in stretches of at most this many seconds.
  double presenceStretchSeconds = 30;
  // Wall clock of the records, unix milliseconds; the system clock when empty.
  std::function<std::int64_t()> unixMillis;

  PrivateMessageLimits privateMessages;
};

}  // namespace tavro::roomd
