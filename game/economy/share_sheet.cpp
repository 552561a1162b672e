/*
 * Keeps one share event on the current device, set up at the first request for it; each shared
 * text is logged and then raised through that event.
 */
#include "game/economy/share_sheet.h"

#include <spdlog/spdlog.h>

#include "platform/engine/device.h"

namespace tavro::game {

namespace {
struct ShareSheetState {
  engine::Event<const std::string&> onShare;
};
}  // namespace

engine::Event<const std::string&>& ShareSheet::OnShare() {
  auto& device = engine::Device::Current();
  return device.FindOrEmplace<ShareSheetState>().onShare;
}

void ShareSheet::Share(const std::string& text) {
  spdlog::info("{}: share {}", engine::Device::Current().name(), text);
  OnShare().Raise(text);
}

}  // namespace tavro::game
