#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/event.h"

namespace tavro::engine {

class Device;

// Populates the world with a scene's objects.
using SceneBuilder = std::function<void(Device& device)>;

// Scenes by name and the loading of them. A load takes effect at the end of
// a frame: the old scene's objects are destroyed (except those kept by
// DontDestroyOnLoad), pending delayed calls and target-less tweens are
// dropped, the builder runs, and SceneLoaded is raised.
class SceneManager {
 public:
  explicit SceneManager(Device& device) : device_(&device) {}

  void Register(std::string name, SceneBuilder builder);
  [[nodiscard]] bool Has(std::string_view name) const;
  [[nodiscard]] std::vector<std::string> Names() const;

  // Loads at the end of the current frame (or of the next step when called
  // between steps). Throws std::out_of_range for a name that is not
  // registered. A later request in the same frame replaces an earlier one.
  void LoadScene(std::string name);
  // Loads at the end of the next frame, then calls onComplete.
  void LoadSceneAsync(std::string name, std::function<void()> onComplete = {});

  [[nodiscard]] const std::string& ActiveSceneName() const { return active_; }
  [[nodiscard]] bool loading() const { return pending_.has_value(); }

  // Raised with the scene's name once its builder has run.
  Event<const std::string&> SceneLoaded;

  // Device::Step calls this at the end of each frame.
  void ProcessPending();

 private:
  struct PendingLoad {
    std::string name;
    std::function<void()> onComplete;
    int framesToWait = 0;
  };
  const SceneBuilder& BuilderFor(std::string_view name) const;

  Device* device_;
  std::map<std::string, SceneBuilder, std::less<>> builders_;
  std::string active_;
  std::optional<PendingLoad> pending_;
};

}  // namespace tavro::engine
