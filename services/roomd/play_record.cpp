#include "services/roomd/play_record.h"

#include <sodium.h>
#include <nlohmann/json.hpp>

#include <array>
#include <stdexcept>

namespace tavro::roomd {

std::string NewPlayRecordId() {
  if (sodium_init() < 0) throw std::runtime_error("play records: libsodium failed to initialise");
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, 2 * 16 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return std::string(hex.data(), 2 * bytes.size());
}

std::string PlayRecordJson(const PlayRecord& record) {
  nlohmann::json json{{"id", record.id}, {"room", record.room}, {"game", record.game}};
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
