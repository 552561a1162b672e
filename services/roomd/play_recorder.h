#pragma once

#include "protocol/messages.h"
#include "services/roomd/play_record.h"
#include "services/roomd/room.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tavro::roomd {

// Turns what the room service sees into play records: a round_end when a
// room's master writes "RoundState" = "EndRound" over another value, and
// presence stretches of every player with a backend id in a room that has a
// "GameMode". A stretch ends when the player leaves and, while the player
// stays, every `stretchSeconds`, so a crash loses at most one.
//
// The service calls it only for what it has accepted: property writes of the
// master, members it has added and is about to remove.
class PlayRecorder {
 public:
  PlayRecorder(PlayRecordSink& sink, std::function<std::int64_t()> unixMillis, double stretchSeconds);

  // Whether a room property write of `key` concerns the recorder (so the
  // service keeps the value it replaces).
  static bool Watches(const std::string& key);

  void Entered(const Room& room, int actor);
  // `actor` is still a member of `room`.
  void Leaving(const Room& room, int actor);
  // The master's write of `key` has been applied; `before` is what it replaced.
  void RoomPropertyWritten(const Room& room, const std::string& key,
                           const std::optional<protocol::PropertyValue>& before);
  // Ends and reopens every stay that has run for a whole stretch.
  void Tick();

 private:
  struct Stay {
    std::string player;
    std::string game;
    std::int64_t startMs = 0;
  };
  using RoomKey = std::pair<std::string, std::string>;  // application version, room name

  void Open(const Room& room, int actor, std::int64_t nowMs);
  void Close(const Room& room, const Stay& stay, std::int64_t endMs);
  void Emit(const std::string& room, const Stay& stay, std::int64_t endMs);
  void RecordRoundEnd(const Room& room);
  void Keep(const PlayRecord& record);

  PlayRecordSink& sink_;
  std::function<std::int64_t()> unixMillis_;
  std::int64_t stretchMs_;
  std::map<RoomKey, std::map<int, Stay>> stays_;  // by room, then actor
  std::optional<std::int64_t> nextCutMs_;         // the earliest a stay in stays_ needs cutting
};

}  // namespace tavro::roomd
