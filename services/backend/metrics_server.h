#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tavro::backendsvc {

// A listener of its own for GET /metrics, kept apart from the public API so
// that request counts and latencies are visible only where the operator binds
// it (loopback by default). Every other path answers 404 with a JSON error.
// Stop() is safe from another thread; Run() returns once it took effect.
class HttpListener;

class MetricsServer {
 public:
  MetricsServer(std::string host, int port, std::function<std::string()> render);
  ~MetricsServer();
  // Binds the socket and returns the port (0 picks a free one); throws when it cannot.
  int Bind();
  void Run();
  void Stop();

 private:
  std::unique_ptr<HttpListener> listener_;
};

}  // namespace tavro::backendsvc
