/*
 * Sends backend requests as blocking plain-HTTP calls through cpp-httplib. The URL is parsed once,
 * at construction; each Send then takes a client from a mutex-guarded idle list, or builds one,
 * talks through it outside the lock and puts it back after an answer. Calls running at the same
 * time therefore hold separate connections. An answer with any HTTP status is returned as a
 * response, while an exchange without one throws TransportError.
 */
#include "platform/backend/http_transport.h"

#include <httplib.h>

#include <mutex>
#include <stdexcept>
#include <vector>

namespace tavro::backend {

namespace {

struct Endpoint {
  std::string host;
  int port = 80;
};

Endpoint ParseUrl(const std::string& url) {
  const std::string scheme = "http://";
  if (url.rfind(scheme, 0) != 0) {
    throw std::invalid_argument("backend URL must start with http://: '" + url + "'");
  }
  std::string rest = url.substr(scheme.size());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.empty() || rest.find('/') != std::string::npos) {
    throw std::invalid_argument("backend URL must be http://host:port: '" + url + "'");
  }
  Endpoint endpoint;
  const auto colon = rest.rfind(':');
  if (colon == std::string::npos) {
    endpoint.host = rest;
    return endpoint;
  }
  endpoint.host = rest.substr(0, colon);
  const std::string port = rest.substr(colon + 1);
  try {
    std::size_t used = 0;
    endpoint.port = std::stoi(port, &used);
    // stoi stops at the first character that is not a digit: "80a" yields 80 with `used` 2 against
    // a size of 3, and is refused here. This exception and stoi's own are all logic_errors, so one
    // handler words them alike.
    if (used != port.size() || endpoint.port <= 0 || endpoint.port > 65535) throw std::out_of_range(port);
  } catch (const std::logic_error&) {
    throw std::invalid_argument("backend URL has a bad port '" + port + "': '" + url + "'");
  }
  if (endpoint.host.empty()) throw std::invalid_argument("backend URL has no host: '" + url + "'");
  return endpoint;
}

}  // namespace

struct HttpTransport::Impl {
  Endpoint endpoint;
  Options options;
  std::mutex mutex;
  // Holds only clients that no call is using; it grows to at most the peak number of simultaneous
  // sends.
  std::vector<std::unique_ptr<httplib::Client>> idle;

  std::unique_ptr<httplib::Client> Take() {
    {
      std::lock_guard lock(mutex);
      if (!idle.empty()) {
        auto client = std::move(idle.back());
        idle.pop_back();
        return client;
      }
    }
    // Built after the lock is released, so other calls can take or return clients meanwhile.
    auto client = std::make_unique<httplib::Client>(endpoint.host, endpoint.port);
    client->set_keep_alive(true);
    // Requests carry their path and query percent-encoded already: sent as
    // they are, not encoded again ('+' would otherwise arrive as "%2B").
    client->set_url_encode(false);
    client->set_connection_timeout(options.connectTimeout);
    client->set_read_timeout(options.readTimeout);
    client->set_write_timeout(options.readTimeout);
    return client;
  }

  void Return(std::unique_ptr<httplib::Client> client) {
    std::lock_guard lock(mutex);
    idle.push_back(std::move(client));
  }
};

HttpTransport::HttpTransport(const std::string& url) : HttpTransport(url, Options{}) {}

HttpTransport::HttpTransport(const std::string& url, Options options) : impl_(std::make_unique<Impl>()) {
  impl_->endpoint = ParseUrl(url);
  impl_->options = options;
}

HttpTransport::~HttpTransport() = default;

TransportResponse HttpTransport::Send(const TransportRequest& request) {
  auto client = impl_->Take();
  httplib::Headers headers;
  if (!request.bearer.empty()) headers.emplace("Authorization", "Bearer " + request.bearer);
  const std::string target = request.query.empty() ? request.path : request.path + "?" + request.query;
  const char* contentType = "application/json";

  // GET leaves request.body unsent. An unknown method throws before anything is sent, and the
  // client is destroyed with the local pointer.
  httplib::Result result = [&] {
    if (request.method == "GET") return client->Get(target, headers);
    if (request.method == "POST") return client->Post(target, headers, request.body, contentType);
    if (request.method == "PATCH") return client->Patch(target, headers, request.body, contentType);
    if (request.method == "DELETE") return client->Delete(target, headers, request.body, contentType);
    if (request.method == "PUT") return client->Put(target, headers, request.body, contentType);
    throw std::invalid_argument("unsupported HTTP method '" + request.method + "'");
  }();
  if (!result) {
    // A broken connection is not returned to the pool.
    throw TransportError("backend " + request.method + " " + request.path + " to " + impl_->endpoint.host + ":" +
                         std::to_string(impl_->endpoint.port) + " failed: " + httplib::to_string(result.error()));
  }
  TransportResponse response{result->status, result->body};
  // Another thread may take the client from here on, so the response is copied out of `result` and
  // nothing below touches the client.
  impl_->Return(std::move(client));
  return response;
}

}  // namespace tavro::backend
