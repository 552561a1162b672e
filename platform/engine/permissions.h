#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tavro::engine {

class Device;

// The system's name of the microphone permission.
inline constexpr std::string_view kRecordAudioPermission = "android.permission.RECORD_AUDIO";

// What the operating system lets the application use (the microphone, for
// one), by the system's permission name. A request shows the system's dialog
// and is answered later; here the answer is the one the device was told to
// give (granted unless SetAnswer said otherwise), so tests and the simulator
// decide what the player taps.
class DevicePermissions {
 public:
  // The device's permissions, made on first use.
  static DevicePermissions& Of(Device& device);

  [[nodiscard]] bool IsGranted(std::string_view permission) const;
  // Asks the player; nothing is awaited.
  void Request(std::string_view permission);

  // Sets the state directly, as the player could in the system settings.
  void SetGranted(std::string_view permission, bool granted);
  // What the player answers to later requests for `permission`.
  void SetAnswer(std::string_view permission, bool grant);

 private:
  struct Entry {
    bool granted = false;
    bool answer = true;
  };
  Entry& At(std::string_view permission);

  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace tavro::engine
