#pragma once

#include <memory>
#include <string>

#include "services/backend/http_limits.h"

namespace tavro::backendsvc {

class BackendService;
class HttpListener;

struct HttpServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0 picks a free port
  int threads = 128;
};

// BackendService over HTTP. Stop() (safe from another thread) stops accepting
// connections and closes the idle and half-received ones; Run() returns once
// the requests in flight finished.
class HttpServer {
 public:
  HttpServer(BackendService& service, HttpServerOptions options, HttpLimits limits = {});
  ~HttpServer();
  // Binds the socket and returns the port; throws when it cannot.
  int Bind();
  void Run();
  void Stop();

 private:
  std::unique_ptr<HttpListener> listener_;
};

}  // namespace tavro::backendsvc
