#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavro::roomd {

// Something the room service saw happen in a room that the backend pays for:
// a round's end with the players present, or one stretch of a player's stay.
struct PlayRecord {
  enum class Kind : std::uint8_t { RoundEnd, Presence };

  std::string id;  // 32 lowercase hex characters, drawn at random
  Kind kind = Kind::RoundEnd;
  std::string room;
  std::string game;  // the room's "GameMode"
  // RoundEnd: the room's "Round", the backend player ids present and when.
  int round = 0;
  std::vector<std::string> players;
  std::int64_t atMs = 0;
  // Presence: whose stay, from when to when (unix milliseconds).
  std::string player;
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;

  bool operator==(const PlayRecord&) const = default;
};

// A fresh random record id: 16 random bytes as lowercase hex.
std::string NewPlayRecordId();

// The record as one JSON object of the service channel's batch.
std::string PlayRecordJson(const PlayRecord& record);

// Where the room service puts the records it makes.
class PlayRecordSink {
 public:
  virtual ~PlayRecordSink() = default;
  virtual void Add(const PlayRecord& record) = 0;
};

}  // namespace tavro::roomd
