/*
 * Delivers the outbox in the background: a thread polls the reporter, whose callback posts each
 * body to the backend over HTTP. Between polls it sleeps on a condition variable, so Stop can wake
 * it early and then joins it.
 */
#include "services/roomd/play_report_worker.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>

namespace tavro::roomd {
namespace {

// How often the worker looks for new records while nothing failed.
constexpr auto kLookEvery = std::chrono::milliseconds(200);

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

PlayReportWorker::PlayReportWorker(std::shared_ptr<PlayOutbox> outbox, std::string backendUrl, std::string serviceKey,
                                   PlayReporterSettings settings)
    : outbox_(std::move(outbox)),
      backendUrl_(std::move(backendUrl)),
      serviceKey_(std::move(serviceKey)),
      reporter_(
          *outbox_,
          [this](const std::string& body) {
            httplib::Client client(backendUrl_);
            client.set_connection_timeout(2);
            client.set_read_timeout(10);
            client.set_write_timeout(10);
            const httplib::Headers headers{{"Authorization", "Service " + serviceKey_}};
            const auto response = client.Post("/service/v1/play-records", headers, body, "application/json");
            // No response at all, such as a refused connection or a timeout, becomes a default
            // answer instead of a status.
            if (!response) return PlayDeliveryAnswer{};
            return PlayDeliveryAnswer{response->status, response->body};
          },
          std::move(settings)),
      thread_([this] { Run(); }) {}

PlayReportWorker::~PlayReportWorker() { Stop(); }

void PlayReportWorker::Stop() {
  {
    // Set under the mutex so the wake-up cannot fall between the worker's check of the flag and
    // its sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Makes a second Stop harmless, as when the destructor follows an explicit one.
  if (thread_.joinable()) thread_.join();
}

void PlayReportWorker::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Released while polling so that Stop can set the flag during a request; the join still waits
    // for that request to finish.
    lock.unlock();
    const double now = SteadySeconds();
    reporter_.Poll(now);
    const double retryIn = std::max(0.0, reporter_.RetryAt() - SteadySeconds());
    // A retry due in 5 seconds waits about 5000 ms; one already due gives 0 and so waits the usual
    // 200 ms.
    const auto wait = std::max(
        kLookEvery, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(retryIn)));
    lock.lock();
    wake_.wait_for(lock, wait, [this] { return stopping_; });
  }
}

}  // namespace tavro::roomd
