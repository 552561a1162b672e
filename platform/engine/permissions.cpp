/*
 * Keeps a granted flag and a scripted answer for each permission name on the device, so a request
 * is settled at once from the stored answer.
 */
#include "platform/engine/permissions.h"

#include "platform/engine/device.h"

namespace tavro::engine {

DevicePermissions& DevicePermissions::Of(Device& device) { return device.FindOrEmplace<DevicePermissions>(); }

DevicePermissions::Entry& DevicePermissions::At(std::string_view permission) {
  auto it = entries_.find(permission);
  if (it == entries_.end()) it = entries_.emplace(std::string(permission), Entry{}).first;
  return it->second;
}

// Looks up without inserting, so an unknown name reads as not granted.
bool DevicePermissions::IsGranted(std::string_view permission) const {
  const auto it = entries_.find(permission);
  return it != entries_.end() && it->second.granted;
}

void DevicePermissions::Request(std::string_view permission) {
  Entry& entry = At(permission);
  // A refusing answer leaves the flag alone: a permission granted earlier stays granted.
  if (entry.answer) entry.granted = true;
}

void DevicePermissions::SetGranted(std::string_view permission, bool granted) { At(permission).granted = granted; }

void DevicePermissions::SetAnswer(std::string_view permission, bool grant) { At(permission).answer = grant; }

}  // namespace tavro::engine
