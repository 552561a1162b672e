#pragma once

#include <functional>
#include <memory>
#include <string>

#include "services/backend/http_limits.h"
#include "services/backend/http_types.h"

namespace tavro::backendsvc {

struct HttpListenerOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0 picks a free port
  int threads = 1;
  HttpLimits limits;
  // The one path whose requests may carry a larger body (a picture upload),
  // and that body's limit in place of limits.bodyBytes.
  std::string uploadPath;
  std::size_t uploadBodyBytes = 0;
  bool keepAlive = true;  // false: one request a connection
  // The JSON body of the answers the listener gives itself (malformed or
  // oversized requests), whose status says which it was.
  std::string errorBody;
};

// An asynchronous HTTP/1.1 listener on a fixed pool of io threads: a waiting
// or slow client holds a socket, never a thread. Each complete request goes to
// `handler` on an io thread. Stop() (safe from any thread) closes the listening
// socket and every connection not in the middle of a request; Run() returns
// once the requests in flight were answered, or when the shutdown grace ends.
class HttpListener {
 public:
  using Handler = std::function<HttpResponse(HttpRequest&)>;
  HttpListener(HttpListenerOptions options, Handler handler);
  ~HttpListener();
  // Binds the socket and returns the port; throws when it cannot.
  int Bind();
  void Run();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::backendsvc
