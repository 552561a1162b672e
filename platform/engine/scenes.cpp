/*
 * Keeps scene builders by name and at most one pending load. Requests only record what to load;
 * ProcessPending, called once per frame, later tears down the old scene and runs the builder.
 * Listeners and the completion callback run last, when the new objects exist.
 */
#include "platform/engine/scenes.h"

#include <stdexcept>
#include <utility>

#include <spdlog/spdlog.h>

#include "platform/engine/delay_queue.h"
#include "platform/engine/device.h"
#include "platform/engine/map_keys.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"

namespace tavro::engine {

void SceneManager::Register(std::string name, SceneBuilder builder) {
  if (name.empty()) throw std::invalid_argument("a scene needs a name");
  if (!builder) throw std::invalid_argument("scene \"" + name + "\" registered without a builder");
  builders_.insert_or_assign(std::move(name), std::move(builder));
}

bool SceneManager::Has(std::string_view name) const { return builders_.find(name) != builders_.end(); }

std::vector<std::string> SceneManager::Names() const { return KeysOf(builders_); }

const SceneBuilder& SceneManager::BuilderFor(std::string_view name) const {
  const auto found = builders_.find(name);
  if (found == builders_.end()) throw std::out_of_range("no scene named \"" + std::string(name) + "\"");
  return found->second;
}

void SceneManager::LoadScene(std::string name) {
  // Called for its throw: an unknown name fails here, before an earlier pending request is
  // overwritten.
  BuilderFor(name);
  pending_ = PendingLoad{std::move(name), {}, 0};
}

void SceneManager::LoadSceneAsync(std::string name, std::function<void()> onComplete) {
  BuilderFor(name);
  pending_ = PendingLoad{std::move(name), std::move(onComplete), 1};
}

void SceneManager::ProcessPending() {
  if (!pending_) return;
  // An async request starts at 1, so the first call only counts down and the second one loads.
  if (pending_->framesToWait > 0) {
    --pending_->framesToWait;
    return;
  }
  // Taken out before anything runs, so that a load requested by the builder, a SceneLoaded handler
  // or onComplete stays pending for a later call.
  PendingLoad load = std::move(*pending_);
  pending_.reset();

  World& world = device_->world();
  world.DestroySceneObjects();
  // Cleared before the builder runs, so delays and tweens that the new scene starts are kept.
  device_->delays().Clear();
  device_->tweens().KillUntargeted();
  active_ = load.name;
  spdlog::debug("device \"{}\": loading scene \"{}\"", device_->name(), active_);
  {
    // A copy: the builder may register scenes, replacing the one running.
    const SceneBuilder builder = BuilderFor(active_);
    World::Batch batch(world);
    builder(*device_);
  }
  SceneLoaded.Raise(active_);
  if (load.onComplete) load.onComplete();
}

}  // namespace tavro::engine
