#pragma once

#include <string_view>

#include "services/backend/http_types.h"

namespace tavro::backendsvc {

// Sets request.path and request.query from a request target as it travels:
// the percent-encoded path and the query after '?' (empty for none). Both the
// HTTP server and in-process callers go through here, so a request reads the
// same however it arrived: %XX (and %uXXXX) escapes decoded, '+' a space in
// the query only, a malformed escape kept as written, empty pairs skipped and
// the first of repeated names kept.
void DecodeRequestTarget(std::string_view path, std::string_view query, HttpRequest& request);

}  // namespace tavro::backendsvc
