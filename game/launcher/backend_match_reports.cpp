/*
 * Each report opens a scope on the stored device before the static Backend call, which is given no
 * device of its own.
 */
#include "game/launcher/backend_match_reports.h"

#include "game/account/backend.h"
#include "platform/engine/device.h"

namespace tavro::game {

void BackendMatchReports::AddPlayedTime(const std::string& game) {
  engine::Device::Scope scope(*device_);
  Backend::AddPlayedTime(game);
}

void BackendMatchReports::FinishGame(const std::string& game, const std::string& status) {
  engine::Device::Scope scope(*device_);
  Backend::FinishGame(game, status);
}

}  // namespace tavro::game
