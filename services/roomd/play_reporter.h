#pragma once

#include "services/roomd/play_outbox.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tavro::roomd {

struct PlayReporterSettings {
  std::string source = "roomd";          // this node's id, named in every batch
  std::size_t batchSize = 500;           // records per request, at most
  std::size_t maxBodyBytes = 64 * 1024;  // the largest request body the backend takes
  double firstRetrySeconds = 0.5;
  double maxRetrySeconds = 30;
};

// What the backend answered a batch: its HTTP status (0 when no answer came) and body.
struct PlayDeliveryAnswer {
  int status = 0;
  std::string body;
};

// Hands one request body of POST /service/v1/play-records to the backend,
// the service key included, and returns its answer.
using PlayDelivery = std::function<PlayDeliveryAnswer(const std::string& body)>;

// Delivers the outbox's records in batches, oldest first, each closed at the
// record count or the body size, whichever it reaches first. A batch leaves the
// outbox only when the backend answered 200 (every record of it is then
// stored, a duplicate or rejected for good); any other answer keeps it and
// the next attempt waits, the pause doubling up to the longest.
class PlayReporter {
 public:
  PlayReporter(PlayOutbox& outbox, PlayDelivery deliver, PlayReporterSettings settings = {});

  // Sends batches while records wait and the pause after a failure is over
  // at `now` (seconds of a steady clock), until the outbox is empty or a send fails.
  void Poll(double now);
  // When the next attempt after a failure may be made; 0 before any failure.
  double RetryAt() const { return retryAt_; }

 private:
  bool SendBatch(double now);
  // The request body of as many of `entries` as fit, and how many that is.
  std::pair<std::string, std::size_t> Body(const std::vector<PlayOutbox::Entry>& entries) const;

  PlayOutbox& outbox_;
  PlayDelivery deliver_;
  PlayReporterSettings settings_;
  double retryAt_ = 0;
  double pause_;  // before the next attempt after a failure
};

}  // namespace tavro::roomd
