/*
 * Plays adverts on one countdown panel shared by all the adverts a service hands out. A load posts
 * a fresh advert object to the work queue; its Show checks that the panel is free, then gives
 * Screen two outcomes, one for the countdown's end and one for the skip button. Screen keeps both
 * until one is chosen, removes the panel and runs that one, which posts the caller's handlers. The
 * service owns the Screen and adverts hold it weakly, so an advert that outlives the service can
 * no longer be shown.
 */
#include "platform/ads/advert_panel_service.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include <spdlog/spdlog.h>

#include "platform/engine/device.h"
#include "platform/engine/event.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/work_queue.h"

namespace tavro::ads {

constexpr double kPanelDefaultPlaySeconds = 15.0;

// The panel on screen, if any, and its countdown. Main thread only.
class AdvertPanelService::Screen {
 public:
  explicit Screen(engine::Device& device) : device_(&device), queue_(device.sharedWorkQueue()) {
    countdown_ = device.AddSystem(engine::SystemPhase::BeforeUpdate, [this](float) { Tick(); });
  }

  ~Screen() {
    // Stops Tick before the members it reads go away. An advert still on screen is removed without
    // running either outcome.
    countdown_.Reset();
    if (panel_) device_->Destroy(*panel_);
  }

  // The countdown and skip callbacks capture `this`, so a copy would leave them pointing at the
  // first object.
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void Post(std::function<void()> callback) {
    if (callback) queue_->Post(std::move(callback));
  }

  [[nodiscard]] bool Showing() const { return static_cast<bool>(panel_); }

  // Opens the panel; `finished` runs when the countdown ends, `skipped` when
  // the skip button is pressed first.
  void Open(std::function<void()> finished, std::function<void()> skipped) {
    finished_ = std::move(finished);
    skipped_ = std::move(skipped);
    // Fixed at opening: a later change of playSeconds affects the next advert, not this one.
    // Callers check Showing() first, as Open itself does not.
    endsAt_ = device_->clock().unscaledTime() + playSeconds;
    engine::Device::Scope scope(*device_);
    engine::GameObject& panel = device_->CreateObject("AdvertPanel");
    device_->DontDestroyOnLoad(panel);
    auto& widgets = engine::WidgetRegistry::On(panel);
    widgets.Register("advertPanel", panel);
    countdownText_ = &widgets.Add<engine::Text>("advertCountdownText");
    engine::Button& skip = widgets.Add<engine::Button>("advertSkipButton");
    skipPressed_ = skip.onClick.Subscribe([this] { Close(std::move(skipped_)); });
    panel_ = &panel;
    ShowRemaining();
  }

  double playSeconds = kPanelDefaultPlaySeconds;

 private:
  void Tick() {
    if (!panel_) return;
    // Opened at 100 s with 15 s to play, the panel closes on the first tick at 115 s, give or take
    // the epsilon.
    if (device_->clock().unscaledTime() + engine::kTimeEpsilon >= endsAt_) {
      Close(std::move(finished_));
      return;
    }
    ShowRemaining();
  }

  void ShowRemaining() {
    const double left = std::max(0.0, endsAt_ - device_->clock().unscaledTime());
    // Rounds up, so 14.2 s left reads "15" and 0.5 s reads "1"; the epsilon keeps a rounding error
    // just above 14 from reading "15".
    engine::SetText(countdownText_, std::to_string(static_cast<int>(std::ceil(left - engine::kTimeEpsilon))));
  }

  // Taken by value because callers move finished_ or skipped_ in, and both members are cleared
  // below. The outcome runs last, when Showing() is already false, so it could open another
  // advert.
  void Close(std::function<void()> outcome) {
    skipPressed_.Reset();
    finished_ = nullptr;
    skipped_ = nullptr;
    if (panel_) device_->Destroy(*panel_);
    panel_ = nullptr;
    if (outcome) outcome();
  }

  engine::Device* device_;
  std::shared_ptr<engine::WorkQueue> queue_;
  engine::Subscription countdown_;
  engine::Subscription skipPressed_;
  engine::Handle<engine::GameObject> panel_;
  engine::Handle<engine::Text> countdownText_;
  std::function<void()> finished_;
  std::function<void()> skipped_;
  double endsAt_ = 0.0;
};

namespace {

std::function<void()> PanelFailure(std::function<void(const std::string&)> failed, std::string reason) {
  // Binds the reason so that the failure fits Post. The wrapper is never empty itself, so the
  // handler has to be tested inside it.
  return [failed = std::move(failed), reason = std::move(reason)] {
    if (failed) failed(reason);
  };
}

// Why a show cannot start, or empty when it can.
template <class Screen>
std::string PanelRefusal(const std::shared_ptr<Screen>& screen, bool shown) {
  // Must come first, since Showing() needs a live screen. The type is a template parameter because
  // Screen is private to the service and cannot be named here.
  if (!screen) return "the advert service is gone";
  if (shown) return "the advert was shown already";
  if (screen->Showing()) return "another advert is on screen";
  return {};
}

}  // namespace

class AdvertPanelService::Interstitial final : public InterstitialAdvert {
 public:
  explicit Interstitial(std::weak_ptr<Screen> screen) : screen_(std::move(screen)) {}

  // Ignores whether another advert is on screen, so Show can still refuse after this returned
  // true.
  [[nodiscard]] bool CanShow() const override { return !shown_ && !screen_.expired(); }

  void Show(InterstitialHandlers handlers) override {
    auto screen = screen_.lock();
    if (std::string refusal = PanelRefusal(screen, shown_); !refusal.empty()) {
      // The answer travels on the screen's queue; once the service is gone, Show returns without
      // calling a handler.
      if (screen) screen->Post(PanelFailure(std::move(handlers.failed), std::move(refusal)));
      return;
    }
    // Set only past the refusals: an advert turned away because another was showing can be tried
    // again.
    shown_ = true;
    spdlog::info("ads: interstitial panel shown for {} s", screen->playSeconds);
    screen->Post(std::move(handlers.opened));
    // Holds the screen weakly because Screen stores this function; a shared pointer would make it
    // keep itself alive.
    auto close = [weak = screen_, closed = handlers.closed] {
      if (auto s = weak.lock()) s->Post(closed);
    };
    screen->Open(close, close);
  }

 private:
  std::weak_ptr<Screen> screen_;
  bool shown_ = false;
};

class AdvertPanelService::Rewarded final : public RewardedAdvert {
 public:
  explicit Rewarded(std::weak_ptr<Screen> screen) : screen_(std::move(screen)) {}

  [[nodiscard]] bool CanShow() const override { return !shown_ && !screen_.expired(); }

  void Show(RewardedAdvertHandlers handlers) override {
    auto screen = screen_.lock();
    if (std::string refusal = PanelRefusal(screen, shown_); !refusal.empty()) {
      if (screen) screen->Post(PanelFailure(std::move(handlers.failedToShow), std::move(refusal)));
      return;
    }
    shown_ = true;
    spdlog::info("ads: rewarded advert panel shown for {} s", screen->playSeconds);
    // Countdown's end: the reward is posted before the closing. The skip outcome below posts
    // `closed` alone.
    auto finished = [weak = screen_, earned = handlers.earned, closed = handlers.closed] {
      if (auto s = weak.lock()) {
        s->Post(earned);
        s->Post(closed);
      }
    };
    auto skipped = [weak = screen_, closed = handlers.closed] {
      if (auto s = weak.lock()) s->Post(closed);
    };
    screen->Open(std::move(finished), std::move(skipped));
  }

 private:
  std::weak_ptr<Screen> screen_;
  bool shown_ = false;
};

AdvertPanelService::AdvertPanelService(engine::Device& device) : screen_(std::make_shared<Screen>(device)) {}

AdvertPanelService::~AdvertPanelService() = default;

void AdvertPanelService::Initialize(std::function<void()> done) { screen_->Post(std::move(done)); }

void AdvertPanelService::LoadInterstitial(const std::string& /*unitId*/, InterstitialLoaded loaded) {
  // Each load makes a new advert with its own shown_ flag; the error text passed is empty.
  screen_->Post([loaded = std::move(loaded), advert = std::make_shared<Interstitial>(screen_)] {
    if (loaded) loaded(advert, {});
  });
}

void AdvertPanelService::LoadRewarded(RewardedAdvertLoaded loaded) {
  screen_->Post([loaded = std::move(loaded), advert = std::make_shared<Rewarded>(screen_)] {
    if (loaded) loaded(advert, {});
  });
}

void AdvertPanelService::LoadRewardedVideo(const std::string& /*unitId*/, RewardedAdvertLoaded loaded) {
  LoadRewarded(std::move(loaded));
}

void AdvertPanelService::LoadRewardedInterstitial(const std::string& /*unitId*/, RewardedAdvertLoaded loaded) {
  LoadRewarded(std::move(loaded));
}

// The check throws before the assignment, so a negative, infinite or NaN value leaves the former
// time in place.
void AdvertPanelService::SetPlaySeconds(double seconds) { screen_->playSeconds = CheckedPlaySeconds(seconds); }

double AdvertPanelService::playSeconds() const { return screen_->playSeconds; }

}  // namespace tavro::ads
