#pragma once

#include <stdexcept>
#include <string>

namespace tavro::backend {

// One HTTP exchange with the backend service, independent of how it travels.
struct TransportRequest {
  std::string method;  // "GET", "POST", "PATCH", "DELETE"
  std::string path;    // "/v1/players/me"
  std::string query;   // without '?', already percent-encoded; empty for none
  std::string body;    // JSON text; empty for none
  std::string bearer;  // session ticket; empty when the call needs none
};

struct TransportResponse {
  int status = 0;
  std::string body;
};

// The service could not be reached or the exchange broke off.
class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Carries requests to the backend service. Send blocks until the answer is
// complete and may be called from several threads at once.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual TransportResponse Send(const TransportRequest& request) = 0;
};

}  // namespace tavro::backend
