#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "services/backend/http_types.h"
#include "services/backend/service_context.h"

namespace tavro::backendsvc {

// Uploaded avatars: at most this many bytes, and at most this many pixels on
// either side as the picture's header states, checked before decoding.
constexpr std::size_t kAvatarMaxBytes = 1024 * 1024;
constexpr int kAvatarMaxSide = 1024;
constexpr const char* kAvatarUploadPath = "/v1/players/me/avatar";

// Takes a PNG or JPEG body, decodes it and stores it re-encoded as PNG (no
// uploaded byte is ever served as it came), replaces the player's earlier
// upload and points the account's avatarUrl at the new picture, whose
// address is below `publicUrl`. Answers {displayName, avatarUrl}.
nlohmann::json UploadAvatar(ServiceContext& ctx, const Session& session, const std::string& body,
                            const std::string& publicUrl);

// The stored picture named "<id>.png", as image/png with caching headers.
HttpResponse ServeAvatar(ServiceContext& ctx, const std::string& fileName);

// Checks and re-encodes an uploaded picture; throws ApiError(InvalidParams)
// naming what is wrong with it.
std::string ReencodeAvatar(const std::string& body);

}  // namespace tavro::backendsvc
