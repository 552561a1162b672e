#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace tavro::engine {

namespace detail {

// Anything a Subscription can detach itself from.
class SubscriptionSource {
 public:
  virtual ~SubscriptionSource() = default;
  virtual void Unsubscribe(std::uint64_t id) = 0;
};

}  // namespace detail

// Owns one subscription; unsubscribes when reset or destroyed. Safe to outlive
// the event it came from.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<detail::SubscriptionSource> source, std::uint64_t id)
      : source_(std::move(source)), id_(id) {}
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  Subscription(Subscription&& other) noexcept;
  Subscription& operator=(Subscription&& other) noexcept;
  ~Subscription() { Reset(); }

  void Reset();
  [[nodiscard]] bool IsActive() const { return id_ != 0 && !source_.expired(); }

 private:
  std::weak_ptr<detail::SubscriptionSource> source_;
  std::uint64_t id_ = 0;
};

namespace detail {

// An ordered list of handlers that stays consistent while it is being raised:
// a handler added during a raise waits for the next raise; one removed during a
// raise is not called if it has not been reached yet.
template <class... Args>
class HandlerList final : public SubscriptionSource {
 public:
  using Handler = std::function<void(Args...)>;

  std::uint64_t Add(Handler handler) {
    const std::uint64_t id = ++lastId_;
    entries_.push_back(Entry{id, std::move(handler)});
    return id;
  }

  void Unsubscribe(std::uint64_t id) override {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].id != id) continue;
      if (raiseDepth_ > 0) {
        entries_[i].id = 0;  // tombstone; swept after the outermost raise
        needsSweep_ = true;
      } else {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      }
      return;
    }
  }

  template <class... A>
  void Raise(A&&... args) {
    const std::size_t count = entries_.size();
    ++raiseDepth_;
    struct DepthGuard {
      HandlerList* list;
      ~DepthGuard() {
        if (--list->raiseDepth_ == 0 && list->needsSweep_) list->Sweep();
      }
    } guard{this};
    for (std::size_t i = 0; i < count; ++i) {
      if (entries_[i].id == 0) continue;
      // A deque keeps the running handler in place when others subscribe, and a
      // removal during the raise only leaves a tombstone, so no copy is needed.
      entries_[i].handler(args...);
    }
  }

  [[nodiscard]] std::size_t Count() const {
    std::size_t live = 0;
    for (const Entry& e : entries_) live += e.id != 0 ? 1 : 0;
    return live;
  }

 private:
  struct Entry {
    std::uint64_t id;
    Handler handler;
  };

  void Sweep() {
    std::erase_if(entries_, [](const Entry& e) { return e.id == 0; });
    needsSweep_ = false;
  }

  std::deque<Entry> entries_;
  std::uint64_t lastId_ = 0;
  int raiseDepth_ = 0;
  bool needsSweep_ = false;
};

}  // namespace detail

// A notification with typed arguments. Subscribe returns a Subscription that
// unsubscribes on destruction; it is safe to (un)subscribe from inside a handler.
template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() : list_(std::make_shared<detail::HandlerList<Args...>>()) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  Event(Event&&) noexcept = default;
  Event& operator=(Event&&) noexcept = default;

  Subscription Subscribe(Handler handler) {
    const std::uint64_t id = list_->Add(std::move(handler));
    return Subscription(list_, id);
  }

  template <class... A>
  void Raise(A&&... args) {
    // Keep the list alive even if a handler destroys the owner of this event.
    auto keepAlive = list_;
    keepAlive->Raise(std::forward<A>(args)...);
  }
  template <class... A>
  void operator()(A&&... args) {
    Raise(std::forward<A>(args)...);
  }

  [[nodiscard]] std::size_t SubscriberCount() const { return list_->Count(); }

 private:
  std::shared_ptr<detail::HandlerList<Args...>> list_;
};

}  // namespace tavro::engine
