#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavro::game {
struct MatchRoomOptions;
}

namespace tavro::sim {

class Harness;
class SimDevice;

// Steps the harness until done() holds; false when `timeout` seconds pass first.
bool RunUntil(Harness& harness, const std::function<bool()>& done, double timeout);

// A new device that has signed up through the backend and reached the room
// service's lobby, as a player does on the launcher. `slot` picks its random
// seed (see Harness::AddDevice). Throws std::runtime_error when it does not
// get there within 10 s of run time.
SimDevice& AddSignedInDevice(Harness& harness, const std::string& name, std::uint32_t slot);

// The device's match scene is running: its controller has a mode and the
// room's messages flow again.
bool InMatch(const SimDevice& device);

// Starts creating or joining a room from the device's launcher. Throws
// std::runtime_error when the request cannot be sent.
void CreateRoom(SimDevice& device, const std::string& room, const game::MatchRoomOptions& options);
void JoinRoom(SimDevice& device, const std::string& room);

// Adds the devices signed in; the first creates the room, the others join one
// by one once the one before is in the match; `prepare`, when given, readies
// each device once it has signed in. Throws std::runtime_error naming the
// device that did not get there within 5 s.
void GatherInMatch(Harness& harness, const std::string& room, const game::MatchRoomOptions& options,
                   const std::vector<std::string>& names, const std::function<void(SimDevice&)>& prepare = {});

}  // namespace tavro::sim
