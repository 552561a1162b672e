/*
 * Builds the function that posts a play record to the backend service within the calling thread
 * and returns its status and body as the answer.
 */
#include "apps/tavro/sim/in_process_play_delivery.h"

#include <stdexcept>

#include "protocol/random_hex.h"
#include "services/backend/backend_service.h"
#include "services/backend/http_types.h"

namespace tavro::sim {

roomd::PlayDelivery InProcessPlayDelivery(std::shared_ptr<backendsvc::BackendService> backend, std::string serviceKey) {
  if (!backend) throw std::invalid_argument("InProcessPlayDelivery needs a backend service");
  // The function owns its share of the service and its copy of the key, so it stays valid after
  // this call returns and keeps the service alive.
  return [backend = std::move(backend), key = std::move(serviceKey)](const std::string& body) {
    backendsvc::HttpRequest request;
    request.method = "POST";
    request.path = "/service/v1/play-records";
    request.headers["Authorization"] = "Service " + key;
    request.headers["Content-Type"] = "application/json";
    request.body = body;
    request.remoteAddress = "127.0.0.1";
    const backendsvc::HttpResponse response = backend->Handle(request);
    return roomd::PlayDeliveryAnswer{response.status, response.body};
  };
}

std::string NewServiceKey() { return protocol::RandomHex(32); }

}  // namespace tavro::sim
