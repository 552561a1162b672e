#pragma once

#include <nlohmann/json_fwd.hpp>

#include "services/backend/service_context.h"

namespace tavro::backendsvc {

// Most records one delivery may carry.
inline constexpr std::size_t kMaxPlayRecordsPerBatch = 500;

// Stores a batch of play records from the room service and settles the held
// reports of the players they name, all in one transaction. Each record is
// accepted, a duplicate of one already stored (same id), or rejected with a
// reason naming the member at fault; the answer counts and lists them.
nlohmann::json IngestPlayRecords(ServiceContext& ctx, const nlohmann::json& body);

// Drops held reports whose time ran out; the serving process runs it now and then.
void DropExpiredPlayReports(ServiceContext& ctx);

}  // namespace tavro::backendsvc
