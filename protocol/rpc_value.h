#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <variant>
#include <vector>

namespace tavro::protocol {

// A player passed as a call argument, by actor number.
struct PlayerRef {
  int actorNumber = 0;
  bool operator==(const PlayerRef&) const = default;
};

// One typed argument of a remote procedure call. The alternative is part of the
// call's meaning: two handlers may share a name and differ only in argument type.
using RpcValue = std::variant<int, float, bool, std::string, std::vector<int>, glm::vec3, glm::quat, PlayerRef>;
using RpcArgs = std::vector<RpcValue>;

// Readable form for logs and the event log.
std::string ToString(const RpcValue& value);
std::string ToString(const RpcArgs& args);

}  // namespace tavro::protocol
