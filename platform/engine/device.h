#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/event.h"

namespace tavro::engine {

class Clock;
class Component;
class DelayQueue;
class GameObject;
class InvokeScheduler;
class MessageDispatcher;
class RoutineRunner;
class SceneManager;
class Templates;
class Tweens;
class WorkQueue;
class World;

struct DeviceOptions {
  std::string name = "device";
  std::uint32_t seed = 1;
  std::filesystem::path dataDirectory{};  // where the preference file lives
  std::string systemLanguage = "en";
  float fixedDeltaTime = 0.02f;
};

// Points of a step where other layers hook their per-step systems in. Each
// receives the step's duration (the frame's deltaTime, or the fixed step).
enum class SystemPhase {
  BeforeUpdate,     // start of the frame, before the fixed steps (input)
  FixedStep,        // each fixed step, after the components' FixedUpdate (physics)
  AfterLateUpdate,  // after every LateUpdate, before end-of-frame routines
};

namespace detail {
std::size_t NextServiceTypeId();
template <class T>
std::size_t ServiceTypeId() {
  static const std::size_t id = NextServiceTypeId();
  return id;
}
}  // namespace detail

// One phone: its world of objects and scenes, its clock, its delayed calls,
// routines, tweens, messages, main-thread work queue, random generator and the
// services other layers hang on it. Not thread-safe except WorkQueue::Post.
class Device {
 public:
  explicit Device(DeviceOptions options = {});
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device();

  // The device current on this thread. Current() throws std::logic_error when none is.
  static Device& Current();
  static Device* CurrentOrNull();

  // Makes a device current on this thread for its lifetime, then restores the previous one.
  class [[nodiscard]] Scope {
   public:
    explicit Scope(Device& device);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

   private:
    Device* previous_;
  };

  [[nodiscard]] const DeviceOptions& options() const { return options_; }
  [[nodiscard]] const std::string& name() const { return options_.name; }
  [[nodiscard]] std::mt19937& Random() { return random_; }

  [[nodiscard]] Clock& clock() { return *clock_; }
  [[nodiscard]] const Clock& clock() const { return *clock_; }
  [[nodiscard]] World& world() { return *world_; }
  [[nodiscard]] SceneManager& scenes() { return *scenes_; }
  [[nodiscard]] Templates& templates() { return *templates_; }
  [[nodiscard]] DelayQueue& delays() { return *delays_; }
  [[nodiscard]] InvokeScheduler& invokes() { return *invokes_; }
  [[nodiscard]] RoutineRunner& routines() { return *routines_; }
  [[nodiscard]] Tweens& tweens() { return *tweens_; }
  [[nodiscard]] MessageDispatcher& messages() { return *messages_; }
  [[nodiscard]] WorkQueue& workQueue() { return *workQueue_; }
  // For threads that may outlive the device: posting to a closed queue is refused, not a crash.
  [[nodiscard]] std::shared_ptr<WorkQueue> sharedWorkQueue() const { return workQueue_; }

  // Advances game time by exactly `dt` seconds (times the time scale) and runs
  // one frame, with this device current:
  //   drain the work queue; Start pending components; BeforeUpdate systems;
  //   fixed steps (FixedUpdate, FixedStep systems) as the accumulated time
  //   allows; Update; delayed calls, repeating invocations, timed routine waits
  //   and delayed destroys that are due; routines waiting for the next frame;
  //   tweens; LateUpdate; AfterLateUpdate systems; end-of-frame routines;
  //   destruction of destroyed objects; a pending scene load.
  // Throws std::invalid_argument for a negative or non-finite dt.
  void Step(double dt);

  // One-shot delayed call (see DelayQueue): cannot be cancelled, dropped when
  // a new scene is loaded.
  void Delay(float seconds, std::function<void()> action);

  // Objects.
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  // Builds the template, places it at the world position and rotation, under
  // `parent` if given, and then wakes its components. Throws std::out_of_range
  // for an unknown template.
  GameObject& Instantiate(std::string_view templateName, const glm::vec3& position = glm::vec3(0.0f),
                          const glm::quat& rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f), GameObject* parent = nullptr);
  void Destroy(GameObject& object, float delay = 0.0f);
  void Destroy(Component& component, float delay = 0.0f);
  void DontDestroyOnLoad(GameObject& object);
  [[nodiscard]] GameObject* Find(std::string_view nameOrPath) const;
  [[nodiscard]] GameObject* FindWithTag(std::string_view tag) const;
  [[nodiscard]] std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;

  // Scenes (see SceneManager).
  void LoadScene(std::string name);
  void LoadSceneAsync(std::string name, std::function<void()> onComplete = {});
  [[nodiscard]] const std::string& ActiveSceneName() const;

  // Per-step systems of other layers; removed when the Subscription goes.
  Subscription AddSystem(SystemPhase phase, std::function<void(float dt)> system);

  // Application pause notices and quitting.
  void SetApplicationPaused(bool paused);
  [[nodiscard]] bool applicationPaused() const { return paused_; }
  Event<bool> ApplicationPause;  // raised with the new state when it changes
  void Quit() { quitRequested_ = true; }
  [[nodiscard]] bool quitRequested() const { return quitRequested_; }

  // Services: one object per type, owned by the device and destroyed in
  // reverse order of arrival after the world's objects.
  template <class T>
  [[nodiscard]] T* Find() const {
    const std::size_t id = detail::ServiceTypeId<T>();
    return id < servicesByType_.size() ? static_cast<T*>(servicesByType_[id]) : nullptr;
  }
  // Throws std::logic_error naming the type when the device has none.
  template <class T>
  [[nodiscard]] T& Get() const {
    if (T* found = Find<T>()) return *found;
    ThrowMissingService(typeid(T));
  }
  // Throws std::logic_error naming the type when the device already has one.
  template <class T, class... Args>
  T& Emplace(Args&&... args) {
    return Set<T>(std::make_unique<T>(std::forward<Args>(args)...));
  }
  // The device's T, made from `args` when it has none yet.
  template <class T, class... Args>
  T& FindOrEmplace(Args&&... args) {
    if (T* found = Find<T>()) return *found;
    return Emplace<T>(std::forward<Args>(args)...);
  }
  template <class T>
  T& Set(std::unique_ptr<T> service) {
    T& ref = *service;
    AddService(detail::ServiceTypeId<T>(), typeid(T), service.release(), [](void* p) { delete static_cast<T*>(p); });
    return ref;
  }
  // Destroys the device's T, if any.
  template <class T>
  void Remove() {
    RemoveService(detail::ServiceTypeId<T>());
  }

 private:
  struct OwnedService {
    std::size_t typeId;
    void* object;
    void (*destroy)(void*);
  };
  void AddService(std::size_t typeId, const std::type_info& type, void* object, void (*destroy)(void*));
  void RemoveService(std::size_t typeId);
  [[noreturn]] static void ThrowMissingService(const std::type_info& type);

  DeviceOptions options_;
  std::mt19937 random_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<DelayQueue> delays_;
  std::unique_ptr<InvokeScheduler> invokes_;
  std::unique_ptr<RoutineRunner> routines_;
  std::unique_ptr<Tweens> tweens_;
  std::unique_ptr<MessageDispatcher> messages_;
  std::shared_ptr<WorkQueue> workQueue_;
  std::unique_ptr<Templates> templates_;
  std::unique_ptr<World> world_;
  std::unique_ptr<SceneManager> scenes_;
  std::vector<std::shared_ptr<detail::HandlerList<float>>> systems_;  // by SystemPhase
  std::vector<OwnedService> services_;
  std::vector<void*> servicesByType_;
  bool paused_ = false;
  bool quitRequested_ = false;
};

}  // namespace tavro::engine
