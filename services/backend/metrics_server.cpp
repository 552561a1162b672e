#include "services/backend/metrics_server.h"

#include <stdexcept>

#include <httplib.h>

namespace tavro::backendsvc {

struct MetricsServer::Impl {
  Impl(std::string h, int p, std::function<std::string()> r) : host(std::move(h)), port(p), render(std::move(r)) {}
  std::string host;
  int port;
  std::function<std::string()> render;
  httplib::Server server;
};

MetricsServer::MetricsServer(std::string host, int port, std::function<std::string()> render)
    : impl_(std::make_unique<Impl>(std::move(host), port, std::move(render))) {
  auto& server = impl_->server;
  server.new_task_queue = [] { return new httplib::ThreadPool(2); };
  // One request a connection: a scraper's idle connection never holds up a shutdown.
  server.set_keep_alive_max_count(1);
  server.Get("/metrics", [this](const httplib::Request&, httplib::Response& out) {
    out.set_content(impl_->render(), "text/plain; version=0.0.4");
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& out) {
    if (!out.body.empty()) return;
    out.set_content(R"({"code":1000,"error":"InvalidParams","message":"only GET /metrics is served here"})",
                    "application/json");
  });
}

MetricsServer::~MetricsServer() = default;

int MetricsServer::Bind() {
  auto& impl = *impl_;
  if (impl.port == 0) {
    impl.port = impl.server.bind_to_any_port(impl.host);
    if (impl.port < 0) throw std::runtime_error("cannot bind the metrics listener on " + impl.host);
  } else if (!impl.server.bind_to_port(impl.host, impl.port)) {
    throw std::runtime_error("cannot listen for metrics on " + impl.host + ":" + std::to_string(impl.port));
  }
  return impl.port;
}

void MetricsServer::Run() { impl_->server.listen_after_bind(); }

void MetricsServer::Stop() { impl_->server.stop(); }

}  // namespace tavro::backendsvc
