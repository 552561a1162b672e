/*
 * Keeps one list of room names per device in memory and writes it through SaveManager under a key
 * that changes with the month. Reads and additions both go through CurrentList, which compares the
 * loaded key with the current one and reloads on a mismatch, so callers need not run Init first.
 * Key is built from Today, so a day set through SetToday also decides which list is used.
 */
#include "game/account/cool_extension.h"

#include <algorithm>

#include "game/account/save_manager.h"
#include "platform/engine/device.h"

namespace tavro::game {

namespace {

struct CoolExtensionState {
  std::vector<std::string> list;
  // Starts empty, which no key equals, so the first access loads the list.
  std::string loadedKey;  // the month the list belongs to
  std::optional<std::chrono::sys_days> today;
};

CoolExtensionState& CoolState() {
  auto& device = engine::Device::Current();
  return device.FindOrEmplace<CoolExtensionState>();
}

// The list of the current month: a list loaded in an earlier month is
// replaced by the new month's stored one (empty until a first removal).
std::vector<std::string>& CurrentList() {
  CoolExtensionState& state = CoolState();
  const std::string key = CoolExtension::Key();
  if (state.loadedKey != key) CoolExtension::Init();
  return state.list;
}

}  // namespace

std::vector<std::string>& CoolExtension::list() { return CurrentList(); }

std::chrono::sys_days CoolExtension::Today() {
  const CoolExtensionState& state = CoolState();
  if (state.today) return *state.today;
  return std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
}

void CoolExtension::SetToday(std::optional<std::chrono::sys_days> day) { CoolState().today = day; }

std::string CoolExtension::Key() {
  const std::chrono::year_month_day date{Today()};
  return "ABCDEFG_ROP " + std::to_string(static_cast<unsigned>(date.month())) + "." +
         std::to_string(static_cast<int>(date.year()));
}

void CoolExtension::Init() {
  CoolExtensionState& state = CoolState();
  state.loadedKey = Key();
  state.list = SaveManager::GetStringList(state.loadedKey);
}

void CoolExtension::Cool(const std::string& roomName) {
  std::vector<std::string>& names = CurrentList();
  names.push_back(roomName);
  // CurrentList has just brought loadedKey up to date, so the list goes back under the month it
  // belongs to.
  SaveManager::SaveStringList(CoolState().loadedKey, names);
}

bool CoolExtension::IsCool(const std::string& roomName) {
  const std::vector<std::string>& names = CurrentList();
  return std::find(names.begin(), names.end(), roomName) != names.end();
}

}  // namespace tavro::game
