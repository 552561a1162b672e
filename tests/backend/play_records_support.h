#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend_test_support.h"

namespace tavro::backendtest {

// The clock the play-record tests start from: 2026-01-01T00:00:00Z.
inline constexpr std::int64_t kStart = 1'767'225'600'000;

// The key every test backend is started with on the play-record channel.
inline const std::string kServiceKey = "test-service-key-0123456789abcdefghij";

std::string NewRecordId();
json RoundEndRecord(const std::string& game, std::int64_t round, const std::vector<std::string>& players,
                    std::int64_t atMs, const std::string& id = NewRecordId());
json PresenceRecord(const std::string& game, const std::string& player, std::int64_t startMs, std::int64_t endMs,
                    const std::string& id = NewRecordId());
// Posts the records as the room service does; `authorization` replaces the service key header when given.
ApiResult DeliverRecords(ApiClient& api, const std::vector<json>& records,
                         const std::string& authorization = "Service " + kServiceKey);

}  // namespace tavro::backendtest
