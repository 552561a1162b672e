#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "platform/engine/event.h"

namespace tavro::engine {

// String-keyed messages between components that do not know each other
// ("OnLoginComplete", "SelectMap", ...). A message carries nothing, an int, a
// string or any object. A handler subscribed without a payload type hears
// every message of its name; one subscribed with Subscribe<P> receives the
// payload as `const P&`, and a message whose payload is not exactly a P makes
// Send throw std::invalid_argument naming the message. Subscribing and
// unsubscribing while a message is being dispatched is safe.
class MessageDispatcher {
 public:
  using RawHandler = std::function<void(const std::any& payload)>;

  template <class P = void, class F>
  Subscription Subscribe(std::string_view name, F&& handler) {
    if constexpr (std::is_void_v<P>) {
      return AddHandler(name, [h = std::function<void()>(std::forward<F>(handler))](const std::any&) { h(); });
    } else {
      std::string key(name);
      return AddHandler(name, [h = std::function<void(const P&)>(std::forward<F>(handler)),
                               key = std::move(key)](const std::any& payload) {
        const P* value = std::any_cast<P>(&payload);
        if (value == nullptr) ThrowPayloadMismatch(key, payload, typeid(P));
        h(*value);
      });
    }
  }

  // A handler that sees whatever payload the message carries (for messages
  // whose payload may be of more than one type).
  Subscription SubscribeAny(std::string_view name, RawHandler handler) { return AddHandler(name, std::move(handler)); }

  void Send(std::string_view name) { Dispatch(name, std::any()); }
  void Send(std::string_view name, int value) { Dispatch(name, std::any(value)); }
  void Send(std::string_view name, std::string value) { Dispatch(name, std::any(std::move(value))); }
  void Send(std::string_view name, const char* value) { Dispatch(name, std::any(std::string(value))); }
  template <class T>
  requires(!std::is_convertible_v<T, std::string_view> &&
           !std::is_same_v<std::decay_t<T>, int>) void Send(std::string_view name, T&& object) {
    Dispatch(name, std::any(std::forward<T>(object)));
  }

  [[nodiscard]] std::size_t SubscriberCount(std::string_view name) const;

 private:
  using List = detail::HandlerList<const std::any&>;

  Subscription AddHandler(std::string_view name, RawHandler handler);
  void Dispatch(std::string_view name, const std::any& payload);
  [[noreturn]] static void ThrowPayloadMismatch(const std::string& name, const std::any& payload,
                                                const std::type_info& expected);

  std::map<std::string, std::shared_ptr<List>, std::less<>> lists_;
};

}  // namespace tavro::engine
