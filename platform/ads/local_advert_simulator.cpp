/*
 * Plays adverts without any network by turning each request into a timed batch of callbacks on the
 * device's unscaled clock. Loads, initialisation and shows go through Core::After, which files the
 * batch under its due time; a system that runs before each update passes due batches to one worker
 * thread, and the worker hands them to the post function. The frame waits until that is done, so
 * callbacks keep their order. Scripted failures and skips are used up when a load or show is
 * requested, not when it answers. Adverts keep a weak reference to the shared core and do nothing
 * once it is gone.
 */
#include "platform/ads/local_advert_simulator.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "platform/engine/device.h"
#include "platform/engine/event.h"
#include "platform/engine/time.h"
#include "platform/engine/work_queue.h"

namespace tavro::ads {

using Callbacks = std::vector<std::function<void()>>;

namespace {

// Runs `call` with `args` when it is set.
template <class F, class... Args>
std::function<void()> SimulatorCallback(F call, Args... args) {
  // The arguments are captured by value because the callback runs long after the caller's
  // variables are gone. An unset `call` still gives a callable function, so callers can queue
  // optional handlers without testing them.
  return [call = std::move(call), args...] {
    if (call) call(args...);
  };
}

const char* SimulatorKindName(LocalAdvertSimulator::Kind kind) {
  switch (kind) {
    case LocalAdvertSimulator::Kind::Interstitial: return "interstitial";
    case LocalAdvertSimulator::Kind::RewardedVideo: return "rewarded video";
    case LocalAdvertSimulator::Kind::RewardedInterstitial: return "rewarded interstitial";
  }
  return "advert";
}

}  // namespace

// Everything the simulator and its adverts share. The timers, the scripts and
// the counters belong to the main thread; only the hand-over to the worker is
// shared with it, under `mutex_`.
class LocalAdvertSimulator::Core {
 public:
  Core(engine::Device& device, Post post) : device_(&device), post_(std::move(post)) {
    // An empty function means the caller gave none; the work queue is then captured by value, so
    // the lambda does not refer back to the constructor's local.
    if (!post_) {
      auto queue = device.sharedWorkQueue();
      post_ = [queue](std::function<void()> work) { queue->Post(std::move(work)); };
    }
    // The worker starts before the timer system is added, so the first due batch already finds a
    // thread to post it. HandToWorker would otherwise wait without end.
    worker_ = std::thread([this] { WorkerLoop(); });
    // Systems outlive scene loads, unlike the device's delayed calls.
    timers_ = device.AddSystem(engine::SystemPhase::BeforeUpdate, [this](float) { RunDue(); });
  }

  ~Core() {
    // The timer goes before the worker: a RunDue after the join would wait for a thread that no
    // longer exists. Batches that are not yet due are dropped with the map and their callbacks do
    // not run.
    timers_.Reset();
    {
      // The flag is set under the mutex, since the worker could otherwise test it, miss the
      // notification and sleep on, leaving the join below hanging.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }

  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // The callbacks are handed to the worker `seconds` from now, in order.
  void After(double seconds, Callbacks callbacks) {
    // The running number keeps keys unique and equal times in request order. Two loads asked for
    // at time 10.0 are both due at 10.5 and get keys such as (10.5, 0) and (10.5, 1); with the
    // time alone as key, the map would refuse the second.
    timersByDue_.emplace(std::pair(Now() + seconds, nextTimer_++), std::move(callbacks));
  }

  // Pops the next scripted outcome of a show.
  enum class ShowOutcome { Played, Skipped, Failed };
  // Failures are taken before skips and leave the skip count alone. With one of each scripted, the
  // first show fails, the second is skipped and the third plays. The queue being non-empty
  // decides, so a failure with an empty reason still fails.
  ShowOutcome NextShow(std::string& reason) {
    if (!showFailures_.empty()) {
      reason = std::move(showFailures_.front());
      showFailures_.pop_front();
      return ShowOutcome::Failed;
    }
    if (skips_ > 0) {
      --skips_;
      return ShowOutcome::Skipped;
    }
    return ShowOutcome::Played;
  }

  // One show of an advert that can be shown once (`shown` is its flag). A
  // second show, or a scripted failure, answers `failed` with the reason.
  // Otherwise `play(seconds, earned)` schedules the advert's callbacks for a
  // play of `seconds`, earned unless the player skips it half way.
  template <class Play>
  void ShowOnce(bool& shown, const char* what, std::function<void(const std::string&)> failed, Play play) {
    // Answered before NextShow is asked, so a repeated show does not use up a scripted outcome.
    if (shown) {
      After(kAnswerSeconds, {SimulatorCallback(std::move(failed), std::string("the advert was shown already"))});
      return;
    }
    // Set before the outcome is known: an advert whose show fails by script counts as used too,
    // and CanShow answers false from here on.
    shown = true;
    std::string reason;
    switch (NextShow(reason)) {
      case ShowOutcome::Failed: After(kAnswerSeconds, {SimulatorCallback(std::move(failed), reason)}); return;
      case ShowOutcome::Skipped:
        spdlog::info("ads: {} shown, to be skipped", what);
        // A skipped advert closes half way, so with the default 15 s it answers after 7.5 s and
        // `earned` is false.
        play(playSeconds / 2.0, false);
        return;
      case ShowOutcome::Played:
        spdlog::info("ads: {} shown for {} s", what, playSeconds);
        play(playSeconds, true);
        return;
    }
  }

  // The error of a scripted failing load, or empty.
  std::string NextLoadError() {
    if (loadFailures_.empty()) return {};
    std::string error = std::move(loadFailures_.front());
    loadFailures_.pop_front();
    return error;
  }

  // Read when a show starts, so a change leaves adverts that are already playing with their old
  // closing time.
  double playSeconds = kDefaultPlaySeconds;
  int rewardedLoads = 0;
  int interstitialLoads = 0;
  // Indexed by the value of Kind, so the size has to grow with that enum.
  std::array<std::string, 3> lastUnits;  // by Kind
  std::deque<std::string> loadFailures_;
  std::deque<std::string> showFailures_;
  int skips_ = 0;

 private:
  double Now() const { return device_->clock().unscaledTime(); }

  void RunDue() {
    // The tolerance lets an answer through when rounding leaves the clock a hair short of its due
    // time. If one frame jumps past several due times, they are handed over one after another,
    // earliest first.
    while (!timersByDue_.empty() && timersByDue_.begin()->first.first <= Now() + engine::kTimeEpsilon) {
      // Moved out and erased before the hand-over, so the map no longer holds the batch while this
      // thread waits.
      Callbacks callbacks = std::move(timersByDue_.begin()->second);
      timersByDue_.erase(timersByDue_.begin());
      HandToWorker(std::move(callbacks));
    }
  }

  // Gives the callbacks to the worker and waits until it has posted them all.
  void HandToWorker(Callbacks callbacks) {
    std::unique_lock lock(mutex_);
    // Tickets count batches handed over and `posted_` counts batches finished. The batch with
    // ticket 3 is through once `posted_` reaches 3.
    const std::uint64_t ticket = ++handed_;
    jobs_.push_back(std::move(callbacks));
    wake_.notify_all();
    // Waiting releases the mutex, which the worker needs to take the batch. The main thread is
    // blocked here, so the post function must return without needing it.
    postedCv_.wait(lock, [&] { return posted_ >= ticket; });
  }

  void WorkerLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // Tested on the queue and not on `stopping_`, so batches already handed over are still
      // posted before the thread ends.
      if (jobs_.empty()) return;  // stopping, with nothing left to post
      Callbacks callbacks = std::move(jobs_.front());
      jobs_.pop_front();
      // Posting happens unlocked, so foreign code does not run while the mutex is held.
      lock.unlock();
      for (auto& callback : callbacks) post_(std::move(callback));
      lock.lock();
      // Counted after the whole batch is posted, which is what lets HandToWorker return.
      ++posted_;
      postedCv_.notify_all();
    }
  }

  engine::Device* device_;
  Post post_;
  std::map<std::pair<double, std::uint64_t>, Callbacks> timersByDue_;
  std::uint64_t nextTimer_ = 0;
  engine::Subscription timers_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable postedCv_;
  std::deque<Callbacks> jobs_;
  std::uint64_t handed_ = 0;
  std::uint64_t posted_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};

class LocalAdvertSimulator::Interstitial final : public InterstitialAdvert {
 public:
  // The reference is weak because a pending load callback in the core's timers owns the advert; a
  // strong one would close a cycle and keep both alive.
  explicit Interstitial(std::weak_ptr<Core> core) : core_(std::move(core)) {}

  [[nodiscard]] bool CanShow() const override { return !shown_ && !core_.expired(); }

  void Show(InterstitialHandlers handlers) override {
    auto core = core_.lock();
    if (!core) return;
    // ShowOnce calls the lambda before it returns, so capturing `handlers` and `core` by reference
    // is enough. `failed` has been moved out by then, but the lambda uses other members.
    core->ShowOnce(shown_, "interstitial", std::move(handlers.failed), [&](double seconds, bool /*earned*/) {
      // Even with no delay the callback goes through the timers and arrives after Show has
      // returned. If the play time is 0, the request order still puts `opened` before `closed`.
      core->After(0.0, {SimulatorCallback(std::move(handlers.opened))});
      core->After(seconds, {SimulatorCallback(std::move(handlers.closed))});
    });
  }

 private:
  std::weak_ptr<Core> core_;
  bool shown_ = false;
};

class LocalAdvertSimulator::Rewarded final : public RewardedAdvert {
 public:
  explicit Rewarded(std::weak_ptr<Core> core) : core_(std::move(core)) {}

  [[nodiscard]] bool CanShow() const override { return !shown_ && !core_.expired(); }

  void Show(RewardedAdvertHandlers handlers) override {
    auto core = core_.lock();
    if (!core) return;
    core->ShowOnce(shown_, "rewarded advert", std::move(handlers.failedToShow), [&](double seconds, bool earned) {
      Callbacks callbacks;
      // Both callbacks travel in one batch, so the reward is posted right before the closing. A
      // skipped play leaves out `earned` and reports the closing alone.
      if (earned) callbacks.push_back(SimulatorCallback(std::move(handlers.earned)));
      callbacks.push_back(SimulatorCallback(std::move(handlers.closed)));
      core->After(seconds, std::move(callbacks));
    });
  }

 private:
  std::weak_ptr<Core> core_;
  bool shown_ = false;
};

LocalAdvertSimulator::LocalAdvertSimulator(engine::Device& device, Post post)
    : core_(std::make_shared<Core>(device, std::move(post))) {}

LocalAdvertSimulator::~LocalAdvertSimulator() = default;

void LocalAdvertSimulator::Initialize(std::function<void()> done) {
  core_->After(kAnswerSeconds, {SimulatorCallback(std::move(done))});
}

template <class Advert, class Loaded>
void LocalAdvertSimulator::Load(Kind kind, const std::string& unitId, Loaded loaded) {
  // Counted at the request, so loads that will fail are included. Both rewarded kinds share one
  // counter but keep separate last units.
  ++(kind == Kind::Interstitial ? core_->interstitialLoads : core_->rewardedLoads);
  core_->lastUnits[static_cast<std::size_t>(kind)] = unitId;
  spdlog::debug("ads: {} requested for unit '{}'", SimulatorKindName(kind), unitId);
  // The script is consumed here, so failures match loads in the order they were requested.
  std::string error = core_->NextLoadError();
  std::shared_ptr<Advert> advert;
  // On failure the pointer stays null and the error text is set; on success it is the other way
  // round.
  if (error.empty()) advert = std::make_shared<Advert>(core_);
  core_->After(kAnswerSeconds, {SimulatorCallback(std::move(loaded), advert, error)});
}

void LocalAdvertSimulator::LoadInterstitial(const std::string& unitId, InterstitialLoaded loaded) {
  Load<Interstitial>(Kind::Interstitial, unitId, std::move(loaded));
}

void LocalAdvertSimulator::LoadRewardedVideo(const std::string& unitId, RewardedAdvertLoaded loaded) {
  Load<Rewarded>(Kind::RewardedVideo, unitId, std::move(loaded));
}

void LocalAdvertSimulator::LoadRewardedInterstitial(const std::string& unitId, RewardedAdvertLoaded loaded) {
  Load<Rewarded>(Kind::RewardedInterstitial, unitId, std::move(loaded));
}

void LocalAdvertSimulator::FailNextLoad(std::string error) {
  // NextLoadError uses an empty string for "no failure", so an empty text here would let the load
  // succeed.
  if (error.empty()) throw std::invalid_argument("a failing advert load needs an error text");
  core_->loadFailures_.push_back(std::move(error));
}

void LocalAdvertSimulator::SkipNext() { ++core_->skips_; }

void LocalAdvertSimulator::FailNextShow(std::string reason) { core_->showFailures_.push_back(std::move(reason)); }

void LocalAdvertSimulator::SetPlaySeconds(double seconds) { core_->playSeconds = CheckedPlaySeconds(seconds); }

double LocalAdvertSimulator::playSeconds() const { return core_->playSeconds; }
int LocalAdvertSimulator::rewardedLoads() const { return core_->rewardedLoads; }
int LocalAdvertSimulator::interstitialLoads() const { return core_->interstitialLoads; }
std::string LocalAdvertSimulator::lastUnit(Kind kind) const { return core_->lastUnits[static_cast<std::size_t>(kind)]; }

}  // namespace tavro::ads
