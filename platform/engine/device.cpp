/*
 * Ties together the parts of one device (clock, world, schedulers, scenes, services) and advances
 * them frame by frame in Step. Scope makes a device current on its thread during a step, teardown
 * or pause notice, and Current returns that device. Much of the public interface only forwards to
 * the world or the scene manager. Services are held both in a table indexed by type id and in a
 * list that owns them in order of adding, and the two must change together.
 */
#include "platform/engine/device.h"

#include <atomic>
#include <stdexcept>

#include "platform/engine/delay_queue.h"
#include "platform/engine/game_object.h"
#include "platform/engine/invoke_scheduler.h"
#include "platform/engine/messages.h"
#include "platform/engine/routine_runner.h"
#include "platform/engine/scenes.h"
#include "platform/engine/templates.h"
#include "platform/engine/time.h"
#include "platform/engine/tween.h"
#include "platform/engine/type_name.h"
#include "platform/engine/work_queue.h"
#include "platform/engine/world.h"

namespace tavro::engine {

namespace {

// One per thread, so devices stepped on different threads do not see each other as current.
thread_local Device* currentDevice = nullptr;

// SystemPhase values index systems_, so this has to cover every phase; Step raises BeforeUpdate,
// FixedStep and AfterLateUpdate.
constexpr std::size_t kPhaseCount = 3;

}  // namespace

namespace detail {

// Counts up from 0 for the whole process, which keeps ids small enough to index servicesByType_
// directly. The counter is atomic so that threads asking at once get different ids.
std::size_t NextServiceTypeId() {
  static std::atomic<std::size_t> next{0};
  return next.fetch_add(1);
}

}  // namespace detail

// Members are initialised in the order the class declares them, not the order written here, so
// clock_ must be declared before routines_, and random_ before tweens_.
Device::Device(DeviceOptions options)
    : options_(std::move(options)),
      random_(options_.seed),
      clock_(std::make_unique<Clock>(options_.fixedDeltaTime)),
      delays_(std::make_unique<DelayQueue>()),
      invokes_(std::make_unique<InvokeScheduler>()),
      routines_(std::make_unique<RoutineRunner>(*clock_)),
      tweens_(std::make_unique<Tweens>(random_)),
      messages_(std::make_unique<MessageDispatcher>()),
      workQueue_(std::make_shared<WorkQueue>()),
      templates_(std::make_unique<Templates>()),
      world_(std::make_unique<World>(*this)),
      scenes_(std::make_unique<SceneManager>(*this)) {
  for (std::size_t i = 0; i < kPhaseCount; ++i) systems_.push_back(std::make_shared<detail::HandlerList<float>>());
}

Device::~Device() {
  // Lets code that runs during teardown still reach this device through Current.
  const Scope scope(*this);
  workQueue_->Close();
  // Objects go before the services, so a component being destroyed can still use them.
  world_->DestroyAllObjects();
  tweens_->Clear();
  delays_->Clear();
  // Last added goes first, so a service is destroyed before those it was built on. The entry
  // leaves both the list and the table before destroy runs, so nothing can look up a
  // half-destroyed service.
  while (!services_.empty()) {
    const OwnedService service = services_.back();
    services_.pop_back();
    servicesByType_[service.typeId] = nullptr;
    service.destroy(service.object);
  }
}

Device& Device::Current() {
  if (currentDevice == nullptr) throw std::logic_error("no device is current on this thread");
  return *currentDevice;
}

Device* Device::CurrentOrNull() { return currentDevice; }

// Scopes nest: each remembers the device that was current before it and puts it back, so they must
// end in reverse order on the thread that made them.
Device::Scope::Scope(Device& device) : previous_(currentDevice) { currentDevice = &device; }
Device::Scope::~Scope() { currentDevice = previous_; }

void Device::Step(double dt) {
  const Scope scope(*this);
  clock_->BeginFrame(dt);
  routines_->BeginFrame();
  workQueue_->Drain();
  world_->RunPendingStarts();
  systems_[static_cast<std::size_t>(SystemPhase::BeforeUpdate)]->Raise(clock_->deltaTime());
  auto& fixedSystems = *systems_[static_cast<std::size_t>(SystemPhase::FixedStep)];
  // May run several times in a frame or not at all, as the clock decides.
  while (clock_->NextFixedStep()) {
    world_->RunFixedUpdate();
    fixedSystems.Raise(clock_->fixedDeltaTime());
  }
  world_->RunPendingStarts();  // components made by the systems or fixed steps
  world_->RunUpdate();
  // Read once, so that delays, invokes, timed routines and delayed destroys are all measured
  // against the same time.
  const double now = clock_->time();
  delays_->RunDue(now);
  invokes_->RunDue(now);
  routines_->ResumeTimed(now);
  world_->RunDelayedDestroys(now);
  routines_->ResumeNextFrame();
  tweens_->Update(clock_->deltaTime());
  world_->RunLateUpdate();
  systems_[static_cast<std::size_t>(SystemPhase::AfterLateUpdate)]->Raise(clock_->deltaTime());
  routines_->ResumeEndOfFrame();
  world_->FlushDestroyed();
  // Pending scene changes wait until here, after the updates, late updates and end-of-frame
  // routines, and after objects already destroyed have been flushed.
  scenes_->ProcessPending();
  world_->FlushDestroyed();  // objects the new scene's builder destroyed at once
}

void Device::Delay(float seconds, std::function<void()> action) {
  // Counts from the clock's time, the same time Step passes to RunDue.
  delays_->Schedule(clock_->time(), ExactSeconds(seconds), std::move(action));
}

GameObject& Device::CreateObject(std::string name, GameObject* parent) {
  return world_->CreateObject(std::move(name), parent);
}

GameObject& Device::Instantiate(std::string_view templateName, const glm::vec3& position, const glm::quat& rotation,
                                GameObject* parent) {
  const TemplateFactory factory = templates_->Get(templateName);  // a copy: the factory may register templates
  // Holds the new components back until the function returns, so they wake with parent, position
  // and rotation already set.
  World::Batch batch(*world_);
  GameObject& object = factory(*this);
  // Parenting comes first, so that the position and rotation set next are the final world pose,
  // whatever the parent's own pose is.
  if (parent != nullptr) object.SetParent(parent, false);
  object.transform().SetPosition(position);
  object.transform().SetRotation(rotation);
  return object;
}

void Device::Destroy(GameObject& object, float delay) { world_->Destroy(object, delay); }
void Device::Destroy(Component& component, float delay) { world_->Destroy(component, delay); }
void Device::DontDestroyOnLoad(GameObject& object) { world_->DontDestroyOnLoad(object); }
GameObject* Device::Find(std::string_view nameOrPath) const { return world_->Find(nameOrPath); }
GameObject* Device::FindWithTag(std::string_view tag) const { return world_->FindWithTag(tag); }
std::vector<GameObject*> Device::FindGameObjectsWithTag(std::string_view tag) const {
  return world_->FindGameObjectsWithTag(tag);
}

void Device::LoadScene(std::string name) { scenes_->LoadScene(std::move(name)); }
void Device::LoadSceneAsync(std::string name, std::function<void()> onComplete) {
  scenes_->LoadSceneAsync(std::move(name), std::move(onComplete));
}
const std::string& Device::ActiveSceneName() const { return scenes_->ActiveSceneName(); }

Subscription Device::AddSystem(SystemPhase phase, std::function<void(float dt)> system) {
  // Refused here, where the caller is known, rather than failing later inside a step.
  if (!system) throw std::invalid_argument("system added without a function");
  const auto& list = systems_[static_cast<std::size_t>(phase)];
  const std::uint64_t id = list->Add(std::move(system));
  return Subscription(list, id);
}

void Device::SetApplicationPaused(bool paused) {
  // Handlers hear only real changes; setting the same state again does nothing. The new state is
  // stored before they run.
  if (paused_ == paused) return;
  paused_ = paused;
  const Scope scope(*this);
  ApplicationPause.Raise(paused);
}

// Takes ownership of object even when it fails: a duplicate is destroyed before the throw, so the
// caller must not free it.
void Device::AddService(std::size_t typeId, const std::type_info& type, void* object, void (*destroy)(void*)) {
  if (typeId < servicesByType_.size() && servicesByType_[typeId] != nullptr) {
    destroy(object);
    throw std::logic_error("device \"" + options_.name + "\" already has a " + ReadableTypeName(type));
  }
  // Ids skipped on the way stay null, meaning no such service: adding id 5 to an empty table makes
  // 6 entries, 5 of them null.
  if (typeId >= servicesByType_.size()) servicesByType_.resize(typeId + 1, nullptr);
  servicesByType_[typeId] = object;
  services_.push_back(OwnedService{typeId, object, destroy});
}

void Device::RemoveService(std::size_t typeId) {
  if (typeId >= servicesByType_.size() || servicesByType_[typeId] == nullptr) return;
  servicesByType_[typeId] = nullptr;
  for (auto it = services_.begin(); it != services_.end(); ++it) {
    if (it->typeId == typeId) {
      // Copied because erase invalidates the iterator. The service is out of both containers
      // before destroy runs, so destroy may itself add or remove services, and the return keeps
      // the loop from using the dead iterator.
      const OwnedService service = *it;
      services_.erase(it);
      service.destroy(service.object);
      return;
    }
  }
}

void Device::ThrowMissingService(const std::type_info& type) {
  throw std::logic_error("the current device has no " + ReadableTypeName(type));
}

}  // namespace tavro::engine
