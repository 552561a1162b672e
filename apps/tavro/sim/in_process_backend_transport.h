#pragma once

#include <memory>
#include <string>

#include "platform/backend/avatar_fetcher.h"
#include "platform/backend/transport.h"

namespace tavro::backendsvc {
class BackendService;
}

namespace tavro::sim {

// Hands the client's requests straight to a BackendService in this process
// (the embedded services and tests), without a socket but with the path and
// query decoded by the same function as the service's HTTP server. The
// service is shared so that it outlives requests still running on the
// client's workers.
class InProcessBackendTransport final : public backend::Transport {
 public:
  explicit InProcessBackendTransport(std::shared_ptr<backendsvc::BackendService> service);

  backend::TransportResponse Send(const backend::TransportRequest& request) override;

 private:
  std::shared_ptr<backendsvc::BackendService> service_;
};

// Serves picture downloads from the same BackendService through the same
// in-process transport: addresses below `publicUrl` are answered in this
// process, any other cannot be reached.
class InProcessImageSource final : public backend::ImageSource {
 public:
  InProcessImageSource(std::shared_ptr<backendsvc::BackendService> service, std::string publicUrl);

  void Get(const std::string& url, std::chrono::milliseconds timeout, const Receiver& receiver) override;

 private:
  InProcessBackendTransport backend_;
  std::string publicUrl_;
};

}  // namespace tavro::sim
