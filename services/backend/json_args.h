#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tavro::backendsvc {

// Reading request bodies: anything missing, wrongly typed or oversized is
// refused with InvalidParams naming the member.
inline constexpr std::size_t kMaxTextLength = 256;

nlohmann::json ParseObjectBody(std::string_view body);
std::string RequireString(const nlohmann::json& object, const char* name, std::size_t maxLength = kMaxTextLength);
std::optional<std::string> OptionalString(const nlohmann::json& object, const char* name,
                                          std::size_t maxLength = kMaxTextLength);
std::int64_t RequireInteger(const nlohmann::json& object, const char* name);
bool RequireBool(const nlohmann::json& object, const char* name);
const nlohmann::json& RequireArray(const nlohmann::json& object, const char* name, std::size_t maxSize);
const nlohmann::json& RequireObject(const nlohmann::json& object, const char* name);
// The number of Unicode code points of valid UTF-8 text.
std::size_t CodePointCount(std::string_view text);
// Well-formed UTF-8 without NUL characters: what every text the service stores must be.
bool IsCleanText(std::string_view text);

}  // namespace tavro::backendsvc
