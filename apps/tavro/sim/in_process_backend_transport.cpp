/*
 * Answers the client's backend calls and picture downloads by calling BackendService::Handle
 * directly. Both run on the caller's thread and have finished when they return; a picture request
 * becomes a GET sent through the same transport.
 */
#include "apps/tavro/sim/in_process_backend_transport.h"

#include <stdexcept>

#include "services/backend/backend_service.h"
#include "services/backend/http_types.h"
#include "services/backend/request_target.h"

namespace tavro::sim {

InProcessBackendTransport::InProcessBackendTransport(std::shared_ptr<backendsvc::BackendService> service)
    : service_(std::move(service)) {
  if (!service_) throw std::invalid_argument("InProcessBackendTransport needs a backend service");
}

backend::TransportResponse InProcessBackendTransport::Send(const backend::TransportRequest& request) {
  backendsvc::HttpRequest call;
  call.method = request.method;
  backendsvc::DecodeRequestTarget(request.path, request.query, call);
  // Without a token the header is left out altogether, so the service sees a request with no
  // credentials rather than an empty one.
  if (!request.bearer.empty()) call.headers["Authorization"] = "Bearer " + request.bearer;
  if (!request.body.empty()) call.headers["Content-Type"] = "application/json";
  call.body = request.body;
  call.remoteAddress = "127.0.0.1";
  const backendsvc::HttpResponse response = service_->Handle(call);
  return backend::TransportResponse{response.status, response.body};
}

InProcessImageSource::InProcessImageSource(std::shared_ptr<backendsvc::BackendService> service, std::string publicUrl)
    : backend_(std::move(service)), publicUrl_(std::move(publicUrl)) {}

void InProcessImageSource::Get(const std::string& url, std::chrono::milliseconds, const Receiver& receiver) {
  // The added slash stops a longer name from passing as a prefix: with a public URL of "base",
  // "base/a.png" is served and "base2/a.png" is refused.
  if (url.rfind(publicUrl_ + "/", 0) != 0) throw backend::TransportError("no route to " + url + " in this process");
  // The target keeps its leading slash: "base/a.png?s=2" gives the path "/a.png" and the query
  // "s=2".
  const std::string target = url.substr(publicUrl_.size());
  const auto question = target.find('?');
  backend::TransportRequest request;
  request.method = "GET";
  request.path = target.substr(0, question);
  if (question != std::string::npos) request.query = target.substr(question + 1);
  const backend::TransportResponse response = backend_.Send(request);
  // The receiver sees the status and size first and can decline the body by returning false;
  // otherwise it comes as one piece.
  if (receiver.onHeader(response.status, response.body.size())) receiver.onPiece(response.body);
}

}  // namespace tavro::sim
