#include "services/backend/request_target.h"

#include <string>

#include <httplib.h>

namespace tavro::backendsvc {

// httplib's own helpers, the ones its server uses on what it receives.
void DecodeRequestTarget(std::string_view path, std::string_view query, HttpRequest& request) {
  request.path = httplib::detail::decode_url(std::string(path), false);
  request.query.clear();
  if (query.empty()) return;
  httplib::Params params;
  httplib::detail::parse_query_text(std::string(query), params);
  for (auto& [name, value] : params) request.query.emplace(name, std::move(value));
}

}  // namespace tavro::backendsvc
