/*
 * Serves metrics text through an HttpListener of its own. The constructor installs a handler that
 * calls the supplied render function for GET /metrics and sets status 404 for anything else; Bind,
 * Run and Stop forward to the listener.
 */
#include "services/backend/metrics_server.h"

#include "services/backend/http_listener.h"

namespace tavro::backendsvc {

MetricsServer::MetricsServer(std::string host, int port, std::function<std::string()> render) {
  HttpListenerOptions listen;
  listen.host = std::move(host);
  listen.port = port;
  listen.threads = 2;
  // One request a connection: a scraper's idle connection never holds up a shutdown.
  listen.keepAlive = false;
  listen.errorBody = R"({"code":1000,"error":"InvalidParams","message":"only GET /metrics is served here"})";
  // The handler owns `render` and calls it anew for each scrape. With two io threads two calls can
  // overlap, so `render` must tolerate that.
  listener_ = std::make_unique<HttpListener>(std::move(listen), [render = std::move(render)](HttpRequest& request) {
    HttpResponse response;
    if (request.method != "GET" || request.path != "/metrics") {
      response.status = 404;
      return response;
    }
    response.contentType = "text/plain; version=0.0.4";
    response.body = render();
    return response;
  });
}

MetricsServer::~MetricsServer() = default;

int MetricsServer::Bind() { return listener_->Bind(); }

void MetricsServer::Run() { listener_->Run(); }

void MetricsServer::Stop() { listener_->Stop(); }

}  // namespace tavro::backendsvc
