#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavro::backendsvc {

// A request as the service sees it, whether it came over a socket or in-process.
struct HttpRequest {
  std::string method;                          // "GET", "POST", ...
  std::string path;                            // percent-decoded, without the query, e.g. "/v1/stores/Main Shop"
  std::map<std::string, std::string> query;    // decoded names and values
  std::map<std::string, std::string> headers;  // names compared case-insensitively
  std::string body;
  std::string remoteAddress;

  std::optional<std::string> Header(std::string_view name) const;
  std::optional<std::string> QueryValue(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // beyond Content-Type and Content-Length
};

}  // namespace tavro::backendsvc
