#include "services/roomd/metrics_listener.h"

#include <httplib.h>

#include <stdexcept>
#include <thread>

namespace tavro::roomd {
namespace {

// A scrape is one small request: two workers serve it, and a connection that
// sends nothing holds one for at most a second, so a shutdown never waits on
// a scraper.
constexpr std::size_t kWorkers = 2;
constexpr time_t kReadTimeoutSeconds = 1;

}  // namespace

struct MetricsListener::Impl {
  httplib::Server server;
  int port = 0;
  std::thread thread;
};

MetricsListener::MetricsListener(const std::string& host, int port, std::function<std::string()> render)
    : impl_(std::make_unique<Impl>()) {
  httplib::Server& server = impl_->server;
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  server.set_keep_alive_max_count(1);
  server.set_read_timeout(kReadTimeoutSeconds);
  // Quick rebinding after a restart, but never a port shared with a second
  // process, which would answer some of the scrapes in its place.
  server.set_socket_options([](auto socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.Get("/metrics", [render = std::move(render)](const httplib::Request&, httplib::Response& response) {
    response.set_content(render(), "text/plain; version=0.0.4");
  });
  impl_->port = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
  if (impl_->port <= 0) throw std::runtime_error("cannot serve metrics on " + host + ":" + std::to_string(port));
  impl_->thread = std::thread([&server] { server.listen_after_bind(); });
}

MetricsListener::~MetricsListener() {
  Stop();
  impl_->thread.join();
}

int MetricsListener::Port() const { return impl_->port; }

void MetricsListener::Stop() { impl_->server.stop(); }

}  // namespace tavro::roomd
