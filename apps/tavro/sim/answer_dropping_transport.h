#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/transport.h"

namespace tavro::sim {

// Passes every request to the real service but loses chosen answers, as a
// dropped connection or a timeout after the service did the work would (a
// scenario's `lose_answer`, and tests of the client's resending): the
// request is executed, then the caller gets a TransportError instead of the
// answer. Requests are chosen by a fragment of their path: of those whose
// path contains it, the `nth` (1-based, counted from the DropAnswers call)
// and the `count - 1` after it lose their answers.
class AnswerDroppingTransport : public backend::Transport {
 public:
  explicit AnswerDroppingTransport(std::shared_ptr<backend::Transport> inner) : inner_(std::move(inner)) {}

  void DropAnswers(std::string pathFragment, int nth = 1, int count = 1) {
    std::lock_guard lock(mutex_);
    fragment_ = std::move(pathFragment);
    first_ = nth;
    last_ = nth + count - 1;
    seen_ = 0;
    matching_.clear();
  }

  // The requests that matched the fragment so far, answered or not, in order.
  std::vector<backend::TransportRequest> Matching() const {
    std::lock_guard lock(mutex_);
    return matching_;
  }
  int Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
  }

  backend::TransportResponse Send(const backend::TransportRequest& request) override {
    bool drop = false;
    {
      std::lock_guard lock(mutex_);
      if (!fragment_.empty() && request.path.find(fragment_) != std::string::npos) {
        matching_.push_back(request);
        ++seen_;
        drop = seen_ >= first_ && seen_ <= last_;
      }
    }
    backend::TransportResponse response = inner_->Send(request);
    if (!drop) return response;
    {
      std::lock_guard lock(mutex_);
      ++dropped_;
    }
    throw backend::TransportError("answer to " + request.method + " " + request.path + " lost on the way back");
  }

 private:
  std::shared_ptr<backend::Transport> inner_;
  mutable std::mutex mutex_;
  std::string fragment_;
  int first_ = 0;
  int last_ = -1;
  int seen_ = 0;
  int dropped_ = 0;
  std::vector<backend::TransportRequest> matching_;
};

}  // namespace tavro::sim
