#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/backend/transport.h"

namespace tavro::backend {

// Talks to a running tavro-backend over HTTP/1.1 with keep-alive. Each
// concurrent caller gets its own connection from a small pool.
class HttpTransport final : public Transport {
 public:
  struct Options {
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds readTimeout{15000};
  };

  // `url` is "http://host:port" (a trailing '/' is allowed). Throws
  // std::invalid_argument naming the URL when it is not of that form.
  explicit HttpTransport(const std::string& url);
  HttpTransport(const std::string& url, Options options);
  ~HttpTransport() override;

  TransportResponse Send(const TransportRequest& request) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::backend
