#include "services/backend/http_server.h"

#include <stdexcept>
#include <string_view>

#include <httplib.h>

#include "services/backend/backend_service.h"
#include "services/backend/http_types.h"
#include "services/backend/request_target.h"

namespace tavro::backendsvc {

struct HttpServer::Impl {
  BackendService& service;
  HttpServerOptions options;
  httplib::Server server;

  Impl(BackendService& s, HttpServerOptions o) : service(s), options(std::move(o)) {}

  void Serve(const httplib::Request& in, httplib::Response& out) {
    HttpRequest request;
    request.method = in.method;
    // Decoded from the target as received, by the function in-process
    // callers use too, rather than from httplib's own fields.
    const std::string_view target = in.target;
    const auto question = target.find('?');
    DecodeRequestTarget(target.substr(0, question),
                        question == std::string_view::npos ? std::string_view() : target.substr(question + 1), request);
    for (const auto& [key, value] : in.headers) request.headers.emplace(key, value);
    request.body = in.body;
    request.remoteAddress = in.remote_addr;
    HttpResponse response = service.Handle(request);
    out.status = response.status;
    out.set_content(response.body, response.contentType.c_str());
  }
};

HttpServer::HttpServer(BackendService& service, HttpServerOptions options)
    : impl_(std::make_unique<Impl>(service, std::move(options))) {
  auto& server = impl_->server;
  const int threads = impl_->options.threads;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  server.set_payload_max_length(64 * 1024);
  server.set_keep_alive_max_count(100000);
  server.set_tcp_nodelay(true);  // small JSON answers must not wait for delayed ACKs
  // A client that reuses a connection just as the server gives up on it loses
  // that request, so idle connections stay open well past the pauses of a
  // client at work; a shutdown waits at most this long for them.
  server.set_keep_alive_timeout(5);
  auto handler = [this](const httplib::Request& in, httplib::Response& out) { impl_->Serve(in, out); };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Put(".*", handler);
  server.set_error_handler([](const httplib::Request&, httplib::Response& out) {
    // Errors httplib answers itself (oversized or unparsable requests) still get a JSON body.
    if (!out.body.empty()) return;
    out.set_content(R"({"code":1000,"error":"InvalidParams","message":"malformed or oversized request"})",
                    "application/json");
  });
}

HttpServer::~HttpServer() = default;

int HttpServer::Bind() {
  auto& options = impl_->options;
  if (options.port == 0) {
    int port = impl_->server.bind_to_any_port(options.host);
    if (port < 0) throw std::runtime_error("cannot bind " + options.host);
    options.port = port;
  } else if (!impl_->server.bind_to_port(options.host, options.port)) {
    throw std::runtime_error("cannot listen on " + options.host + ":" + std::to_string(options.port));
  }
  return options.port;
}

void HttpServer::Run() { impl_->server.listen_after_bind(); }

void HttpServer::Stop() { impl_->server.stop(); }

}  // namespace tavro::backendsvc
