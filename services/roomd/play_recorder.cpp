/*
 * Tracks the open stays of players in rooms that name a game and turns them into presence records,
 * while a room's change to EndRound becomes a round_end record. Entering opens a stay, leaving or
 * a change of game closes it, and Tick cuts those that have grown to a full stretch. An open stay
 * lives only in stays_ until it is closed or cut. Finished records of both kinds go through Keep
 * to the sink.
 */
#include "services/roomd/play_recorder.h"

#include "services/roomd/client_text.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tavro::roomd {
namespace {

constexpr const char* kRoundState = "RoundState";
constexpr const char* kGameMode = "GameMode";
constexpr const char* kRound = "Round";
constexpr const char* kEndRound = "EndRound";

bool IsEndRound(const protocol::PropertyValue* value) {
  const auto* text = value == nullptr ? nullptr : std::get_if<std::string>(value);
  return text != nullptr && *text == kEndRound;
}

// The game a "GameMode" value names, when it names one.
std::optional<std::string> GameNamed(const protocol::PropertyValue* value) {
  const auto* text = value == nullptr ? nullptr : std::get_if<std::string>(value);
  if (text == nullptr || text->empty()) return std::nullopt;
  return *text;
}

// A missing or non-integer "Round" counts as 0.
int RoundOf(const Room& room) {
  const auto* value = room.FindProperty(kRound);
  const auto* number = value == nullptr ? nullptr : std::get_if<int>(value);
  return number == nullptr ? 0 : *number;
}

}  // namespace

// The stretch is rounded to whole milliseconds before the check, so 0.0004 seconds becomes 0 and
// is refused.
PlayRecorder::PlayRecorder(PlayRecordSink& sink, std::function<std::int64_t()> unixMillis, double stretchSeconds)
    : sink_(sink), unixMillis_(std::move(unixMillis)), stretchMs_(std::llround(stretchSeconds * 1000.0)) {
  if (!unixMillis_) throw std::invalid_argument("PlayRecorder: no wall clock");
  if (stretchMs_ <= 0) throw std::invalid_argument("PlayRecorder: the presence stretch must be positive");
}

// "Round" is not watched because its value is read only when a round ends.
bool PlayRecorder::Watches(const std::string& key) { return key == kRoundState || key == kGameMode; }

void PlayRecorder::Entered(const Room& room, int actor) { Open(room, actor, unixMillis_()); }

void PlayRecorder::Leaving(const Room& room, int actor) {
  const auto roomStays = stays_.find({room.Version(), room.Name()});
  // Normal for a room without a game or whose players have no backend id: no stay was opened.
  if (roomStays == stays_.end()) return;
  if (const auto stay = roomStays->second.find(actor); stay != roomStays->second.end()) {
    Close(room, stay->second, unixMillis_());
    roomStays->second.erase(stay);
  }
  // Empty rooms are dropped so that the map does not grow with every room that ever existed.
  if (roomStays->second.empty()) stays_.erase(roomStays);
}

void PlayRecorder::RoomPropertyWritten(const Room& room, const std::string& key,
                                       const std::optional<protocol::PropertyValue>& before) {
  const protocol::PropertyValue* previous = before ? &*before : nullptr;
  if (key == kRoundState) {
    // The room already holds the new value. Only the change into EndRound counts, so writing it
    // again over itself records nothing.
    if (IsEndRound(room.FindProperty(kRoundState)) && !IsEndRound(previous)) RecordRoundEnd(room);
    return;
  }
  // Absent, empty and non-string values all name no game, so going from one to another is no
  // change.
  if (key != kGameMode || GameNamed(previous) == GameNamed(room.FindProperty(kGameMode))) return;
  // Time counts for the game being played: every stay restarts under the new one.
  const std::int64_t nowMs = unixMillis_();
  if (const auto roomStays = stays_.find({room.Version(), room.Name()}); roomStays != stays_.end()) {
    // Each stay carries the game it was opened under, so these records name the old game although
    // the room already has the new one.
    for (const auto& [actor, stay] : roomStays->second) Close(room, stay, nowMs);
    stays_.erase(roomStays);
  }
  // Uses the same instant as the closing, so the stretches meet without gap or overlap. If the new
  // value names no game, Open does nothing.
  for (const auto& [actor, member] : room.Members()) Open(room, actor, nowMs);
}

void PlayRecorder::Tick() {
  if (!nextCutMs_) return;
  const std::int64_t nowMs = unixMillis_();
  if (nowMs < *nextCutMs_) return;
  // Rebuilt from the stays still open. Closing a stay does not update it, so it may be too early,
  // which costs one extra walk but never delays a cut.
  nextCutMs_.reset();
  for (auto& [key, roomStays] : stays_) {
    for (auto& [actor, stay] : roomStays) {
      // With a 60000 ms stretch, a stay begun at 0 and seen at 60500 is emitted as 0 to 60500,
      // restarts at 60500 and is next due at 120500.
      if (nowMs - stay.startMs >= stretchMs_) {
        Emit(key.second, stay, nowMs);
        stay.startMs = nowMs;
      }
      nextCutMs_ = std::min(nextCutMs_.value_or(stay.startMs + stretchMs_), stay.startMs + stretchMs_);
    }
  }
}

void PlayRecorder::Open(const Room& room, int actor, std::int64_t nowMs) {
  const auto game = GameNamed(room.FindProperty(kGameMode));
  const auto* member = room.FindMember(actor);
  if (!game || member == nullptr || member->playerId.empty()) return;
  stays_[{room.Version(), room.Name()}][actor] = Stay{member->playerId, *game, nowMs};
  nextCutMs_ = std::min(nextCutMs_.value_or(nowMs + stretchMs_), nowMs + stretchMs_);
}

void PlayRecorder::Close(const Room& room, const Stay& stay, std::int64_t endMs) {
  // Drops stays of no length, and those that would end before they began because the wall clock
  // was set back.
  if (endMs > stay.startMs) Emit(room.Name(), stay, endMs);
}

void PlayRecorder::Emit(const std::string& room, const Stay& stay, std::int64_t endMs) {
  PlayRecord record;
  record.id = NewPlayRecordId();
  record.kind = PlayRecord::Kind::Presence;
  record.room = room;
  record.game = stay.game;
  record.player = stay.player;
  record.startMs = stay.startMs;
  record.endMs = endMs;
  Keep(record);
}

void PlayRecorder::Keep(const PlayRecord& record) {
  // A record that cannot be kept costs that record, never the service and its rooms.
  try {
    sink_.Add(record);
  } catch (const std::exception& error) {
    spdlog::error("roomd: event=play_record_lost id={} reason=\"{}\"", record.id, ForLog(error.what()));
  }
}

void PlayRecorder::RecordRoundEnd(const Room& room) {
  const auto game = GameNamed(room.FindProperty(kGameMode));
  if (!game) return;
  PlayRecord record;
  record.id = NewPlayRecordId();
  record.kind = PlayRecord::Kind::RoundEnd;
  record.room = room.Name();
  record.game = *game;
  record.round = RoundOf(room);
  record.atMs = unixMillis_();
  // A player present under several actors is listed once, and players without a backend id are
  // left out. The list may be empty; the record is kept all the same.
  for (const auto& [actor, member] : room.Members()) {
    const auto& id = member.playerId;
    if (!id.empty() && std::find(record.players.begin(), record.players.end(), id) == record.players.end()) {
      record.players.push_back(id);
    }
  }
  Keep(record);
  spdlog::info("roomd: event=round_recorded room=\"{}\" game=\"{}\" round={} players={}", ForLog(record.room),
               ForLog(record.game), record.round, record.players.size());
}

}  // namespace tavro::roomd
