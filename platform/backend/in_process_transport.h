#pragma once

#include <memory>

#include "platform/backend/transport.h"

namespace tavro::backendsvc {
class BackendService;
}

namespace tavro::backend {

// Hands requests straight to a BackendService in this process: the embedded
// default and tests, without a socket. The service is shared so that it
// outlives requests still running on the client's workers.
class InProcessTransport final : public Transport {
public:
    explicit InProcessTransport(std::shared_ptr<backendsvc::BackendService> service);

    TransportResponse Send(const TransportRequest& request) override;

private:
    std::shared_ptr<backendsvc::BackendService> service_;
};

}  // namespace tavro::backend
