/*
 * Keeps bullet impact marks moving between a live list and a pool. TryCreateNewProjectile only
 * sends an RPC; the handler registered in Start places the mark through CreateNewProjectile, which
 * takes a pooled object or instantiates one and starts its timer. When the timer ends,
 * ReturnToPool hides the mark and moves it back. Start must have run before a peer can show marks
 * sent to it.
 */
#include "game/combat/bullet_projectiles_controller.h"

#include <algorithm>

#include <fmt/format.h>

#include "game/match/game_controller.h"
#include "game/match/match_event_log.h"
#include "game/match/match_scene_parts.h"
#include "game/match/network_view.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/templates.h"
#include "platform/engine/time.h"

namespace tavro::game {
namespace {

// Marks of one placement differ by a whole-degree turn about their own up axis.
constexpr int kTurnSteps = 359;

// Skips the handles of destroyed marks without removing them from the list.
std::vector<engine::GameObject*> Live(const std::vector<engine::Handle<engine::GameObject>>& marks) {
  std::vector<engine::GameObject*> out;
  for (const auto& mark : marks) {
    if (auto* object = mark.Get()) out.push_back(object);
  }
  return out;
}

}  // namespace

BulletProjectilesController* BulletProjectilesController::Instance() {
  GameController* controller = GameController::Instance();
  return controller != nullptr ? controller->gameObject().GetComponent<BulletProjectilesController>() : nullptr;
}

void BulletProjectilesController::InstallInMatchScenes(engine::Device& device) {
  if (!device.templates().Has(kDefaultMarkTemplate)) {
    device.templates().Register(std::string(kDefaultMarkTemplate), [](engine::Device& dev) -> engine::GameObject& {
      return dev.CreateObject(std::string(kDefaultMarkTemplate));
    });
  }
  MatchSceneParts::Of(device).Add([](engine::GameObject& controllerObject, engine::GameObject&) {
    controllerObject.AddComponent<BulletProjectilesController>();
  });
}

void BulletProjectilesController::Start() {
  GameController* controller = GameController::Instance();
  if (controller == nullptr) return;
  // The handler is registered only on a view that already has a nonzero id when Start runs.
  if (auto* view = controller->gameObject().GetComponent<NetworkView>(); view != nullptr && view->viewId() != 0) {
    view->RegisterRpc("PhotonCreateProjectile", [this](const realtime::RpcArgs& args, const realtime::RpcInfo&) {
      const auto* position = RpcArg<glm::vec3>(args, 0);
      const auto* rotation = RpcArg<glm::quat>(args, 1);
      // A call lacking either argument is dropped.
      if (position != nullptr && rotation != nullptr) CreateNewProjectile(*position, *rotation);
    });
  }
  roundStateChanged_ = controller->OnChangeUpdateState.Subscribe([this](RoundState state) {
    if (state == RoundState::BeforeRound) RemoveAllProjectiles();
  });
}

void BulletProjectilesController::TryCreateNewProjectile(const glm::vec3& position, const glm::quat& rotation) {
  GameController* controller = GameController::Instance();
  auto* view = controller != nullptr ? controller->gameObject().GetComponent<NetworkView>() : nullptr;
  if (view == nullptr) return;
  // Nothing is placed directly here: the sender gets its own mark through the same RPC as the
  // others.
  view->Rpc("PhotonCreateProjectile", realtime::RpcTarget::All, {position, rotation});
}

void BulletProjectilesController::CreateNewProjectile(const glm::vec3& position, const glm::quat& rotation) {
  engine::GameObject& mark = TakeMark(position, rotation);
  const int degrees = engine::RandomRange(device().Random(), 0, kTurnSteps);
  mark.transform().Rotate(glm::vec3(0.0f, static_cast<float>(degrees), 0.0f));
  bulletsList_.emplace_back(&mark);
  mark.SetName(fmt::format("Projectile_{}", device().clock().time()));
  // The delay holds handles, not pointers, because the controller or the mark may be destroyed
  // before it fires.
  device().Delay(kMarkLifetime, [self = engine::Handle<BulletProjectilesController>(this),
                                 handle = engine::Handle<engine::GameObject>(&mark)] {
    if (auto* controller = self.Get()) controller->ReturnToPool(handle);
  });
}

engine::GameObject& BulletProjectilesController::TakeMark(const glm::vec3& position, const glm::quat& rotation) {
  // Destroyed marks must go first, since the front handle is dereferenced below without a check.
  std::erase_if(bulletsPool_, [](const auto& mark) { return !mark; });
  if (!bulletsPool_.empty()) {
    engine::GameObject& mark = *bulletsPool_.front().Get();
    // Taken from the front while returns go to the back, so the mark that has rested longest is
    // reused first.
    bulletsPool_.erase(bulletsPool_.begin());
    mark.transform().SetPositionAndRotation(position, rotation);
    mark.SetActive(true);
    return mark;
  }
  return device().Instantiate(bulletProjectile, position, rotation);
}

// Each placement starts one timer, and a mark becomes available again only here, so no older timer
// is pending when it is reused.
void BulletProjectilesController::ReturnToPool(const engine::Handle<engine::GameObject>& mark) {
  engine::GameObject* object = mark.Get();
  if (object == nullptr) return;
  object->SetActive(false);
  const auto live = std::find(bulletsList_.begin(), bulletsList_.end(), mark);
  if (live != bulletsList_.end()) bulletsList_.erase(live);
  bulletsPool_.push_back(mark);
}

void BulletProjectilesController::RemoveAllProjectiles() {
  // Marks stay in the live list on purpose: pooling them here would let their pending timers add
  // them to the pool a second time, and hide them early after reuse.
  for (auto* mark : Live(bulletsList_)) mark->SetActive(false);
  LogMatchEvent("projectiles_cleared");
}

std::vector<engine::GameObject*> BulletProjectilesController::bulletsList() const { return Live(bulletsList_); }
std::vector<engine::GameObject*> BulletProjectilesController::bulletsPool() const { return Live(bulletsPool_); }

}  // namespace tavro::game
