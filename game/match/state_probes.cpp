/*
 * Keeps callbacks by name and runs one at each read, so an answer reflects that moment and is
 * never cached.
 */
#include "game/match/state_probes.h"

#include "platform/engine/device.h"

namespace tavro::game {

StateProbes& StateProbes::Of(engine::Device& device) { return device.FindOrEmplace<StateProbes>(); }

void StateProbes::Set(const std::string& name, Probe probe) { probes_[name] = std::move(probe); }

void StateProbes::Remove(const std::string& name) { probes_.erase(name); }

std::optional<nlohmann::json> StateProbes::Read(const std::string& name) const {
  const auto probe = probes_.find(name);
  // An empty std::function counts as no probe, since calling it would throw
  // std::bad_function_call.
  if (probe == probes_.end() || !probe->second) return std::nullopt;
  return probe->second();
}

}  // namespace tavro::game
