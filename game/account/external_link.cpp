/*
 * Logs each address with the current device's name, then raises it on an event kept per device, so
 * listeners subscribed on another device do not hear it.
 */
#include "game/account/external_link.h"

#include <spdlog/spdlog.h>

#include "platform/engine/device.h"

namespace tavro::game {

namespace {
struct ExternalLinkState {
  engine::Event<const std::string&> onOpen;
};
}  // namespace

engine::Event<const std::string&>& ExternalLink::OnOpen() {
  auto& device = engine::Device::Current();
  return device.FindOrEmplace<ExternalLinkState>().onOpen;
}

void ExternalLink::Open(const std::string& url) {
  spdlog::info("{}: open {}", engine::Device::Current().name(), url);
  OnOpen().Raise(url);
}

}  // namespace tavro::game
