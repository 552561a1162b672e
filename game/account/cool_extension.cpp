#include "game/account/cool_extension.h"

#include <algorithm>
#include <chrono>

#include "game/account/save_manager.h"
#include "platform/engine/device.h"

namespace tavro::game {

namespace {
struct CoolExtensionState {
  std::vector<std::string> list;
};
}  // namespace

std::vector<std::string>& CoolExtension::list() {
  auto& device = engine::Device::Current();
  if (auto* state = device.Find<CoolExtensionState>()) return state->list;
  return device.Emplace<CoolExtensionState>().list;
}

std::string CoolExtension::Key() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day date{today};
  return "ABCDEFG_ROP " + std::to_string(static_cast<unsigned>(date.month())) + "." +
         std::to_string(static_cast<int>(date.year()));
}

void CoolExtension::Init() { list() = SaveManager::GetStringList(Key()); }

void CoolExtension::Cool(const std::string& roomName) {
  list().push_back(roomName);
  SaveManager::SaveStringList(Key(), list());
}

bool CoolExtension::IsCool(const std::string& roomName) {
  const auto& names = list();
  return std::find(names.begin(), names.end(), roomName) != names.end();
}

}  // namespace tavro::game
