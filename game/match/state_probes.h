#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// Named read-outs of the scene state that every peer must see alike (which
// weapon boxes stand open, which scene objects have acted), as JSON, so that
// a scenario can compare the peers. A component sets its probe while it
// lives and removes it when it goes; a probe answers none while it has
// nothing to show yet.
class StateProbes {
 public:
  using Probe = std::function<std::optional<nlohmann::json>()>;

  // The device's probes, created empty on first use.
  static StateProbes& Of(engine::Device& device);

  // Sets (or replaces) the probe called name.
  void Set(const std::string& name, Probe probe);
  void Remove(const std::string& name);
  // What the probe shows now; none when there is no such probe or it has
  // nothing to show.
  [[nodiscard]] std::optional<nlohmann::json> Read(const std::string& name) const;

 private:
  std::map<std::string, Probe> probes_;
};

}  // namespace tavro::game
