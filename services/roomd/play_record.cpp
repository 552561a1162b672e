/*
 * Draws record ids and writes a record as compact JSON, where the kind decides which fields appear
 * beside the shared id, room and game.
 */
#include "services/roomd/play_record.h"

#include <nlohmann/json.hpp>

#include "protocol/random_hex.h"

namespace tavro::roomd {

std::string NewPlayRecordId() { return protocol::RandomHex(16); }

std::string PlayRecordJson(const PlayRecord& record) {
  nlohmann::json json{{"id", record.id}, {"room", record.room}, {"game", record.game}};
  // Fields of the other kind are left out rather than sent as defaults: a presence record has no
  // "round": 0 or empty "players".
  switch (record.kind) {
    case PlayRecord::Kind::RoundEnd:
      json["kind"] = "round_end";
      json["round"] = record.round;
      json["players"] = record.players;
      json["at_ms"] = record.atMs;
      break;
    case PlayRecord::Kind::Presence:
      json["kind"] = "presence";
      json["player"] = record.player;
      json["start_ms"] = record.startMs;
      json["end_ms"] = record.endMs;
      break;
  }
  // Names and texts come from players: invalid UTF-8 is replaced, never thrown on.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tavro::roomd
