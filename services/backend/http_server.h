#pragma once

#include <memory>
#include <string>

namespace tavro::backendsvc {

class BackendService;

struct HttpServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0 picks a free port
  int threads = 128;
};

// BackendService behind cpp-httplib. Stop() (safe from another thread) stops
// accepting connections; Run() returns once the requests in flight finished.
class HttpServer {
 public:
  HttpServer(BackendService& service, HttpServerOptions options);
  ~HttpServer();
  // Binds the socket and returns the port; throws when it cannot.
  int Bind();
  void Run();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::backendsvc
