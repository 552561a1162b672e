#pragma once

#include <string>

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// What a scripted player does on a device's login screen, for the scenario
// runner and tests. Each sends its request at once; the outcome arrives as
// the device steps (Backend's events and messages, and the backend client's
// OnAnswer with the call's name and success).
void RegisterOnDevice(engine::Device& device, const std::string& user, const std::string& password,
                      const std::string& email);
void LoginOnDevice(engine::Device& device, const std::string& user, const std::string& password);
// Registers the account, or signs in with the password when the name is
// already taken (a scenario run again on the same backend).
void SignInOnDevice(engine::Device& device, const std::string& user, const std::string& password,
                    const std::string& email);

}  // namespace tavro::game
