/*
 * Moves records from an outbox to a backend as JSON requests. Poll repeats SendBatch until the
 * outbox is empty or a delivery fails. SendBatch asks Body how many of the oldest records fit,
 * delivers those and removes just them once the answer is 200. The retry time and the pause carry
 * over from one Poll to the next, with no lock around them, so one reporter belongs to one thread
 * at a time.
 */
#include "services/roomd/play_reporter.h"

#include "services/roomd/client_text.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace tavro::roomd {

PlayReporter::PlayReporter(PlayOutbox& outbox, PlayDelivery deliver, PlayReporterSettings settings)
    : outbox_(outbox),
      deliver_(std::move(deliver)),
      settings_(std::move(settings)),
      pause_(settings_.firstRetrySeconds) {
  if (!deliver_) throw std::invalid_argument("PlayReporter: no delivery");
  if (settings_.batchSize == 0) throw std::invalid_argument("PlayReporter: the batch size must be positive");
}

void PlayReporter::Poll(double now) {
  if (now < retryAt_) return;
  while (SendBatch(now)) {
  }
}

// Splices the records in as raw text without parsing them, so an entry's json must already be a
// complete JSON value. The final brace of the dumped object is cut off to make room for the array.
std::pair<std::string, std::size_t> PlayReporter::Body(const std::vector<PlayOutbox::Entry>& entries) const {
  std::string body = nlohmann::json{{"source", settings_.source}}.dump();
  body.pop_back();
  body += R"(,"records":[)";
  constexpr std::size_t kClosing = 2;  // "]}"
  std::size_t taken = 0;
  for (const auto& entry : entries) {
    // The 1 stands for a comma and is counted for the first record too. With a limit of 100 and 20
    // bytes so far, a record of 77 bytes fits (20+1+77+2=100) and one of 78 does not.
    if (body.size() + 1 + entry.json.size() + kClosing > settings_.maxBodyBytes) break;
    if (taken > 0) body += ',';
    body += entry.json;
    ++taken;
  }
  body += "]}";
  return {std::move(body), taken};
}

bool PlayReporter::SendBatch(double now) {
  auto batch = outbox_.Oldest(settings_.batchSize);
  if (batch.empty()) return false;
  auto [body, taken] = Body(batch);
  if (taken == 0) {
    // A record no request can carry would hold every later one back for good.
    spdlog::error("roomd: event=play_record_dropped id={} reason=too_large bytes={}", batch.front().id,
                  batch.front().json.size());
    outbox_.Remove({batch.front()});
    return true;
  }
  // Remove and the log counts below must cover only what was sent; the rest stays in the outbox
  // for the next batch.
  batch.resize(taken);

  PlayDeliveryAnswer answer;
  try {
    answer = deliver_(body);
  } catch (const std::exception& error) {
    spdlog::debug("roomd: play record delivery threw: {}", ForLog(error.what()));
  }
  // A delivery that threw leaves the status at 0 and so takes this path as well.
  if (answer.status != 200) {
    retryAt_ = now + pause_;
    spdlog::warn("roomd: event=play_records_failed count={} status={} retry_in={:.1f}", batch.size(), answer.status,
                 pause_);
    // With the default settings the pauses run 0.5, 1, 2, 4, 8, 16 and then 30 seconds.
    pause_ = std::min(pause_ * 2, settings_.maxRetrySeconds);
    return false;
  }
  pause_ = settings_.firstRetrySeconds;
  retryAt_ = 0;
  // The status alone settles the batch, so the records go before the body is read and an
  // unreadable body cannot cause a resend.
  outbox_.Remove(batch);
  // Without exceptions, bad JSON gives a discarded value that is no object, and the counts below
  // read as 0.
  const auto result = nlohmann::json::parse(answer.body, nullptr, false);
  const auto count = [&](const char* key) {
    return result.is_object() && result.contains(key) && result[key].is_number_integer() ? result[key].get<int>() : 0;
  };
  std::size_t rejected = 0;
  if (result.is_object() && result.contains("rejected") && result["rejected"].is_array()) {
    for (const auto& entry : result["rejected"]) {
      ++rejected;
      if (!entry.is_object()) continue;
      spdlog::warn("roomd: event=play_record_rejected id=\"{}\" reason=\"{}\"",
                   ForLog(entry.value("id", std::string())), ForLog(entry.value("reason", std::string())));
    }
  }
  spdlog::info("roomd: event=play_records_sent count={} accepted={} duplicates={} rejected={}", batch.size(),
               count("accepted"), count("duplicates"), rejected);
  return true;
}

}  // namespace tavro::roomd
