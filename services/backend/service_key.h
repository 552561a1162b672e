#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::backendsvc {

// The shared key of the service channel from its text: surrounding white
// space is dropped, and what remains must be at least 32 printable characters.
std::string ServiceKeyFromText(std::string_view text);
std::string ReadServiceKeyFile(const std::filesystem::path& file);
// Whether `authorization` is "Service <key>" with exactly the expected key,
// compared in constant time; false whenever no key is expected.
bool ServiceKeyMatches(const std::optional<std::string>& expected, const std::optional<std::string>& authorization);

}  // namespace tavro::backendsvc
