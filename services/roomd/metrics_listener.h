#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tavro::roomd {

// Serves GET /metrics on a listener and thread of its own, apart from the
// game traffic; every other request answers 404. `render` runs on the
// listener's thread, so it must only read what the service loop publishes.
class MetricsListener {
 public:
  // Binds `host`:`port` (port 0 picks a free one) and starts serving.
  // Throws std::runtime_error naming the address when it cannot bind.
  MetricsListener(const std::string& host, int port, std::function<std::string()> render);
  // Stops and waits for the listener's thread.
  ~MetricsListener();
  MetricsListener(const MetricsListener&) = delete;
  MetricsListener& operator=(const MetricsListener&) = delete;

  int Port() const;
  // Stops taking requests without waiting; the destructor waits.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::roomd
