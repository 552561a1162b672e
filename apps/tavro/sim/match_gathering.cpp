/*
 * Brings devices from joining the run to standing in a match together. Each stage starts a request
 * on a device and then steps the whole harness through RunUntil until the device's state shows it
 * is done, so devices added earlier keep running meanwhile. The limits are in run time, not wall
 * time.
 */
#include "apps/tavro/sim/match_gathering.h"

#include <stdexcept>

#include "apps/tavro/sim/harness.h"
#include "apps/tavro/sim/sim_device.h"
#include "game/match/game_controller.h"
#include "game/match/match_room.h"
#include "platform/engine/device.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::sim {
namespace {

constexpr double kSignInSeconds = 10.0;
constexpr double kReachMatchSeconds = 5.0;

}  // namespace

bool RunUntil(Harness& harness, const std::function<bool()>& done, double timeout) {
  const double end = harness.Now() + timeout;
  // The condition is tested before the clock, so one that already holds succeeds without a step
  // even with a timeout of 0, and the frame that reaches the limit still counts.
  while (!done()) {
    if (harness.Now() >= end) return false;
    harness.Step();
  }
  return true;
}

SimDevice& AddSignedInDevice(Harness& harness, const std::string& name, std::uint32_t slot) {
  SimDevice& device = harness.AddDevice(name, slot);
  device.SignUpAutomatically();
  // The reference stays valid while more devices join, because the harness holds each device
  // through its own pointer.
  const auto ready = [&device] { return device.Realtime().State() == realtime::ClientState::ConnectedToMaster; };
  if (!RunUntil(harness, ready, kSignInSeconds)) {
    throw std::runtime_error("device '" + name + "' did not sign in and reach the room service");
  }
  return device;
}

bool InMatch(const SimDevice& device) {
  engine::Device::Scope scope(device.Device());
  const game::GameController* controller = game::GameController::Instance();
  // The order matters: the controller is null until there is a match scene, and must be checked
  // before its mode is read.
  return controller != nullptr && controller->GameMode() != nullptr && device.Realtime().IsMessageQueueRunning();
}

// Returns once the request is under way; the room is reached only as the harness is stepped, so
// callers wait with RunUntil.
void CreateRoom(SimDevice& device, const std::string& room, const game::MatchRoomOptions& options) {
  engine::Device::Scope scope(device.Device());
  if (!device.Device().Get<game::MatchRooms>().CreateRoom(room, options)) {
    throw std::runtime_error("device '" + device.Name() + "' could not start creating room " + room);
  }
}

void JoinRoom(SimDevice& device, const std::string& room) {
  engine::Device::Scope scope(device.Device());
  if (!device.Device().Get<game::MatchRooms>().JoinRoom(room)) {
    throw std::runtime_error("device '" + device.Name() + "' could not start joining room " + room);
  }
}

void GatherInMatch(Harness& harness, const std::string& room, const game::MatchRoomOptions& options,
                   const std::vector<std::string>& names, const std::function<void(SimDevice&)>& prepare) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The slot is the number of devices before this one is added. In a harness that already has
    // two, the first name gets slot 2, so its seed differs from theirs.
    SimDevice& device = AddSignedInDevice(harness, names[i], static_cast<std::uint32_t>(harness.Devices().size()));
    if (prepare) prepare(device);
    if (i == 0) {
      CreateRoom(device, room, options);
    } else {
      JoinRoom(device, room);
    }
    if (!RunUntil(
            harness, [&device] { return InMatch(device); }, kReachMatchSeconds)) {
      throw std::runtime_error("device '" + names[i] + "' did not reach the match in room " + room);
    }
  }
}

}  // namespace tavro::sim
