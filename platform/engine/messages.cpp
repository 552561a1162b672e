/*
 * Routes string-named messages to handler lists, one list per name, created at the first
 * subscription. Dispatch passes the payload as std::any, and typed handlers unpack it themselves,
 * calling ThrowPayloadMismatch when the type differs.
 */
#include "platform/engine/messages.h"

#include <stdexcept>

#include "platform/engine/type_name.h"

namespace tavro::engine {

Subscription MessageDispatcher::AddHandler(std::string_view name, RawHandler handler) {
  auto found = lists_.find(name);
  if (found == lists_.end()) found = lists_.emplace(std::string(name), std::make_shared<List>()).first;
  const std::uint64_t id = found->second->Add(std::move(handler));
  // The subscription is tied to both the list and the handler's id within it.
  return Subscription(found->second, id);
}

void MessageDispatcher::Dispatch(std::string_view name, const std::any& payload) {
  const auto found = lists_.find(name);
  // A message whose name was never subscribed to is dropped without an error.
  if (found == lists_.end()) return;
  const std::shared_ptr<List> list = found->second;  // stays put if handlers subscribe new names
  list->Raise(payload);
}

std::size_t MessageDispatcher::SubscriberCount(std::string_view name) const {
  const auto found = lists_.find(name);
  return found == lists_.end() ? 0 : found->second->Count();
}

void MessageDispatcher::ThrowPayloadMismatch(const std::string& name, const std::any& payload,
                                             const std::type_info& expected) {
  // An empty std::any, as sent by a message without payload, is reported as "nothing".
  const std::string carried = payload.has_value() ? ReadableTypeName(payload.type()) : "nothing";
  throw std::invalid_argument("message \"" + name + "\" carries " + carried + " but a handler expects " +
                              ReadableTypeName(expected));
}

}  // namespace tavro::engine
