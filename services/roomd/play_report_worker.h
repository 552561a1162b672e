#pragma once

#include "services/roomd/play_outbox.h"
#include "services/roomd/play_reporter.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tavro::roomd {

// Delivers an outbox to a backend over HTTP from a thread of its own, so
// neither the service loop nor a slow backend holds the other up.
class PlayReportWorker {
 public:
  // `backendUrl` like "http://127.0.0.1:8080"; `serviceKey` goes only into
  // the Authorization header.
  PlayReportWorker(std::shared_ptr<PlayOutbox> outbox, std::string backendUrl, std::string serviceKey,
                   PlayReporterSettings settings);
  ~PlayReportWorker();
  PlayReportWorker(const PlayReportWorker&) = delete;
  PlayReportWorker& operator=(const PlayReportWorker&) = delete;

  // Ends the thread after the request in flight, if any.
  void Stop();

 private:
  void Run();

  std::shared_ptr<PlayOutbox> outbox_;
  std::string backendUrl_;
  std::string serviceKey_;
  PlayReporter reporter_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tavro::roomd
