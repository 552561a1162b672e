/*
 * Puts a BackendService behind an HTTP listener: the constructor turns the server's options into
 * listener options and installs a handler that passes each request to the service, and the other
 * methods forward to that listener.
 */
#include "services/backend/http_server.h"

#include "services/backend/avatars.h"
#include "services/backend/backend_service.h"
#include "services/backend/http_listener.h"

namespace tavro::backendsvc {

HttpServer::HttpServer(BackendService& service, HttpServerOptions options, HttpLimits limits) {
  HttpListenerOptions listen;
  listen.host = std::move(options.host);
  listen.port = options.port;
  listen.threads = options.threads;
  listen.limits = limits;
  listen.uploadPath = kAvatarUploadPath;
  listen.uploadBodyBytes = kAvatarMaxBytes;
  listen.errorBody = R"({"code":1000,"error":"InvalidParams","message":"malformed or oversized request"})";
  // The handler holds the service by reference, so the service must outlive this server.
  listener_ = std::make_unique<HttpListener>(std::move(listen),
                                             [&service](HttpRequest& request) { return service.Handle(request); });
}

HttpServer::~HttpServer() = default;

int HttpServer::Bind() { return listener_->Bind(); }

void HttpServer::Run() { listener_->Run(); }

void HttpServer::Stop() { listener_->Stop(); }

}  // namespace tavro::backendsvc
