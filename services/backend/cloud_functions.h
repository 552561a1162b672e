#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "services/backend/service_context.h"

namespace tavro::backendsvc {

// Runs the named cloud function with its argument object and returns its
// result; FunctionNotFound for an unknown name. With a requestId, a function
// that changes balances or items runs once per id and player: a repeat gets
// the first answer (see RequestOnce); the other functions refuse one.
nlohmann::json RunCloudFunction(ServiceContext& ctx, const Session& session, const std::string& name,
                                const nlohmann::json& args, const std::optional<std::string>& requestId);

}  // namespace tavro::backendsvc
