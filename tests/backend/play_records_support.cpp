/*
 * Builds the JSON records a room service would report, for ended rounds and for stretches of a
 * player's presence, and posts them as one batch under a fixed source name.
 */
#include "play_records_support.h"

#include <random>

#include <fmt/format.h>

namespace tavro::backendtest {

std::string NewRecordId() {
  // Seeded once per process. Two zero-padded 64-bit draws give each id 32 hex digits, so a repeat
  // is practically ruled out and records count as new unless a test reuses an id.
  static std::mt19937_64 rng{std::random_device{}()};
  return fmt::format("{:016x}{:016x}", rng(), rng());
}

json RoundEndRecord(const std::string& game, std::int64_t round, const std::vector<std::string>& players,
                    std::int64_t atMs, const std::string& id) {
  return json{{"id", id},       {"kind", "round_end"}, {"room", "Fun room"}, {"game", game},
              {"round", round}, {"players", players},  {"at_ms", atMs}};
}

json PresenceRecord(const std::string& game, const std::string& player, std::int64_t startMs, std::int64_t endMs,
                    const std::string& id) {
  return json{{"id", id},         {"kind", "presence"},  {"room", "Fun room"}, {"game", game},
              {"player", player}, {"start_ms", startMs}, {"end_ms", endMs}};
}

ApiResult DeliverRecords(ApiClient& api, const std::vector<json>& records, const std::string& authorization) {
  return api.SendAuthorized("POST", "/service/v1/play-records",
                            json{{"source", "roomd-test"}, {"records", json(records)}}.dump(), authorization);
}

}  // namespace tavro::backendtest
