/*
 * Sends account requests for a chosen device by making it current while Backend is called. The
 * combined sign-in registers first and holds two subscriptions: one answers a taken name by
 * logging in, the other ends both once a login completes.
 */
#include "game/account/account_actions.h"

#include <memory>

#include "game/account/backend.h"
#include "platform/backend/backend_error.h"
#include "platform/engine/device.h"

namespace tavro::game {

void RegisterOnDevice(engine::Device& device, const std::string& user, const std::string& password,
                      const std::string& email) {
  engine::Device::Scope scope(device);
  Backend::RegisterNewAccount(user, password, email);
}

void LoginOnDevice(engine::Device& device, const std::string& user, const std::string& password) {
  engine::Device::Scope scope(device);
  Backend::LoginWithUsername(user, password, true);
}

void SignInOnDevice(engine::Device& device, const std::string& user, const std::string& password,
                    const std::string& email) {
  engine::Device::Scope scope(device);
  // One-shot: the fallback listens only to this registration's answer.
  auto fallback = std::make_shared<engine::Subscription>();
  *fallback = Backend::OnRegistrationError().Subscribe([fallback, &device, user, password](int code) {
    fallback->Reset();
    if (code == backend::error_code::kUsernameNotAvailable) LoginOnDevice(device, user, password);
  });
  // Retires the fallback as well, so a later registration error on this device does not start a
  // login.
  auto done = std::make_shared<engine::Subscription>();
  *done = Backend::OnLoginComplete().Subscribe([fallback, done] {
    fallback->Reset();
    done->Reset();
  });
  // Sent last, so both subscriptions are in place before an answer can arrive.
  Backend::RegisterNewAccount(user, password, email);
}

}  // namespace tavro::game
