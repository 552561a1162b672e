#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "services/backend/service_context.h"

namespace tavro::backendsvc {

// Runs the named cloud function with its argument object and returns its
// result; FunctionNotFound for an unknown name.
nlohmann::json RunCloudFunction(ServiceContext& ctx, const Session& session, const std::string& name,
                                const nlohmann::json& args);

}  // namespace tavro::backendsvc
