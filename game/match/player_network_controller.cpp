/*
 * Builds player characters from a template and splits them into the owner's copy, which takes
 * input, and remote copies, which show replicated state. PlayerNetworkController makes that split
 * in Awake, and Setup later applies a role and raises OnSetup. PlayerSync listens to that and to
 * health changes, sends them from the owner's copy and applies them where they arrive. Both rely
 * on the view being bound to its id and owner before they wake.
 */
#include "game/match/player_network_controller.h"

#include <spdlog/spdlog.h>

#include "game/match/camera_controller.h"
#include "game/match/camera_reactions.h"
#include "game/match/character_custom_data.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/match_scene_parts.h"
#include "game/match/network_transform.h"
#include "game/match/network_view.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "game/match/weapon_sway.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input/input.h"
#include "platform/engine/layers.h"
#include "platform/engine/math.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/rigidbody.h"
#include "platform/engine/templates.h"
#include "platform/engine/transform.h"
#include "platform/movement/my_character.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

// Height of the view above the character's feet.
constexpr float kEyeHeight = 1.6f;

}  // namespace

void PlayerNetworkController::RegisterTemplate(engine::Device& device, const std::string& name) {
  device.templates().Register(name, [name](engine::Device& dev) -> engine::GameObject& {
    engine::GameObject& root = dev.CreateObject(name);
    // Each component comes after those it looks up in its Awake: the controller needs the view,
    // the movement and the health, and PlayerSync needs the controller.
    root.AddComponent<NetworkView>();
    root.AddComponent<movement::MyCharacter>();
    root.AddComponent<CharacterHealth>();
    auto& controller = root.AddComponent<PlayerNetworkController>();
    root.AddComponent<PlayerSync>();
    root.AddComponent<NetworkTransform>();
    root.AddComponent<CharacterCustomData>();
    engine::GameObject& eyes = dev.CreateObject("CameraTarget", &root);
    eyes.transform().SetLocalPosition(glm::vec3(0.0f, kEyeHeight, 0.0f));
    controller.cameraTarget = &eyes.transform();
    if (auto* character = root.GetComponent<movement::MyCharacter>()) character->SetViewPivot(&eyes.transform());
    // Runs last, so the extensions find the components and the eye pivot already in place.
    CharacterParts::Of(dev).ExtendAll(root);
    return root;
  });
}

bool PlayerNetworkController::IsMine() const { return view_ && view_->IsMine(); }

// Without a view this is 0, the same owner number a scene view carries.
int PlayerNetworkController::OwnerActor() const { return view_ ? view_->ownerActor() : 0; }

const realtime::Player* PlayerNetworkController::Owner() const {
  const auto* client = RealtimeOf(device());
  return client != nullptr ? client->GetPlayer(OwnerActor()) : nullptr;
}

void PlayerNetworkController::Awake() {
  health_ = gameObject().GetComponent<CharacterHealth>();
  view_ = gameObject().GetComponent<NetworkView>();
  movement_ = gameObject().GetComponent<movement::MyCharacter>();
  // Needs the handles above: without view_, IsMine would be false and the owner's copy would be
  // stripped like a remote one.
  PrepareCopy();
}

void PlayerNetworkController::Start() {
  // The owner's display name may arrive after the character: name it again.
  if (const realtime::Player* owner = Owner()) {
    gameObject().SetName(PlayerPropertiesExtensions::ShownName(*owner));
  }
}

void PlayerNetworkController::PrepareCopy() {
  if (auto* controller = GameController::Instance()) {
    controller->AddPlayer(*this);
    // Remembered so that OnDestroy removes only a player that was really added.
    registered_ = true;
  }
  if (const realtime::Player* owner = Owner()) {
    gameObject().SetName(PlayerPropertiesExtensions::ShownName(*owner));
  }
  if (IsMine()) {
    if (auto* character = movement_.Get()) {
      // The owner's character stands still without control until Setup reaches SetFirstPerson,
      // which turns on walking and control.
      character->AllowControlPlayer(false);
      character->SetMovementMode(movement::MovementMode::None);
    }
    gameObject().SetTag(std::string(kLocalTag));
    // The owner's copy gives up its box collider and keeps the capsule; remote copies do the
    // opposite.
    if (auto* box = gameObject().GetComponent<engine::BoxCollider>()) device().Destroy(*box);
    gameObject().SetLayer(engine::layers::IgnoreRaycast);
  } else {
    gameObject().SetTag(std::string(kRemoteTag));
    // Remote copies follow their owner's replicated transform, not physics.
    if (auto* character = movement_.Get()) device().Destroy(*character);
    if (auto* body = gameObject().GetComponent<engine::Rigidbody>()) device().Destroy(*body);
    if (auto* capsule = gameObject().GetComponent<engine::CapsuleCollider>()) device().Destroy(*capsule);
    // Emptied here so that later code sees a copy without movement, whenever the destruction takes
    // effect. SetPosition, CanControl and Update all go by this handle.
    movement_.Reset();
  }
}

void PlayerNetworkController::Update() {
  // The owner's touch controls drive its movement controller.
  movement::MyCharacter* character = movement_.Get();
  if (character == nullptr || !IsMine()) return;
  const engine::Input& input = engine::Input::Of(device());
  movement::MovementInput wanted;
  wanted.move = {input.GetAxis(engine::Input::kHorizontal), input.GetAxis(engine::Input::kVertical)};
  // Holding the button is not enough: canRun has to allow it too.
  wanted.run = input.GetButton(engine::Input::kRun) && input.canRun;
  wanted.jump = input.GetButton(engine::Input::kJump);
  wanted.crouch = input.GetButton(engine::Input::kCrouch);
  character->SetInput(wanted);
  const float lookX = input.GetAxis(engine::Input::kMouseX);
  const float lookY = input.GetAxis(engine::Input::kMouseY);
  if (auto* reactions = CameraReactions::Instance()) {
    // Passed on every frame, zeros included, so the reactions also learn that the input has
    // stopped.
    reactions->UpdateMovementInput(wanted.move);
    reactions->UpdateLookInput({lookX, lookY});
  }
  if (auto* sway = WeaponSway::Instance()) sway->UpdateLookInput({lookX, lookY});
  // The vertical axis changes sign: an input of (1, 2) turns the view by 1 and -2 times
  // kLookDegreesPerUnit.
  if (lookX != 0.0f || lookY != 0.0f) character->Look(lookX * kLookDegreesPerUnit, -lookY * kLookDegreesPerUnit);
}

void PlayerNetworkController::OnDestroy() {
  if (!registered_) return;
  if (auto* controller = GameController::Instance()) controller->RemovePlayer(*this);
}

void PlayerNetworkController::Setup(const std::string& roleName) {
  auto* controller = GameController::Instance();
  if (controller == nullptr) return;
  currentRole_ = controller->GetRoleByName(roleName);
  playerColor_ = currentRole_->color;
  if (auto* health = health_.Get()) health->SetHP(currentRole_->health);
  // Raised once role, color and health are set, because PlayerSync's subscriber reads the role to
  // send its name.
  OnSetup.Raise();
  if (auto* mode = controller->GameMode()) mode->SetupPlayer(*this);
  // Setup also runs on remote copies, when the owner's role arrives; those must not take over the
  // local camera.
  if (IsMine()) SetFirstPerson();
}

tavro::game::CameraController* PlayerNetworkController::CameraController() const {
  const GameController* controller = GameController::Instance();
  return controller != nullptr ? controller->CameraController() : nullptr;
}

void PlayerNetworkController::SetFirstPerson() {
  // Skipped on a remote copy, whose movement_ is empty; its rig below is null as well, so only
  // thirdPerson_ changes there.
  if (auto* character = movement_.Get()) {
    character->SetMovementMode(movement::MovementMode::Walking);
    character->AllowControlPlayer(true);
  }
  thirdPerson_ = false;
  tavro::game::CameraController* rig = IsMine() ? CameraController() : nullptr;
  if (rig == nullptr) return;
  rig->SetActiveWeaponCamera(true);
  if (auto* holder = weaponHolder.Get()) rig->SetWeaponHolder(*holder);
  rig->SetTarget(cameraTarget.Get(), CameraController::TargetType::Follow);
}

void PlayerNetworkController::SetThirdPerson(bool activeThirdPerson) {
  // The third-person body belongs to the character's presentation.
  thirdPerson_ = true;
  if (tavro::game::CameraController* rig = IsMine() ? CameraController() : nullptr) {
    rig->SetActiveWeaponCamera(!activeThirdPerson);
  }
}

bool PlayerNetworkController::CanControl() const {
  const auto* character = movement_.Get();
  return character != nullptr && character->CanControl();
}

void PlayerNetworkController::AllowControlPlayer(bool allow) {
  if (auto* character = movement_.Get()) character->AllowControlPlayer(allow);
}

void PlayerNetworkController::SetPosition(const glm::vec3& position, const glm::vec3& eulerAngles) {
  const glm::quat rotation = engine::Euler(eulerAngles);
  if (auto* character = movement_.Get()) {
    character->SetPosition(position, rotation);
  } else {
    // For a remote copy this placement lasts only until NetworkTransform applies the next
    // replicated pose.
    transform().SetPositionAndRotation(position, rotation);
  }
}

// ---------------------------------------------------------------- PlayerSync

PlayerSync::~PlayerSync() = default;

void PlayerSync::Awake() {
  player_ = gameObject().GetComponent<PlayerNetworkController>();
  NetworkView* view = gameObject().GetComponent<NetworkView>();
  // Without a controller or a bound view nothing is subscribed or registered, and the character
  // stays purely local.
  if (player_ == nullptr || view == nullptr || view->viewId() == 0) return;

  setupSubscription_ = player_->OnSetup.Subscribe([this] {
    PlayerNetworkController* character = player();
    // A remote copy raises OnSetup too, when PhotonSetupPlayer calls Setup. Without the ownership
    // test it would send the role out again and peers would echo each other.
    if (character == nullptr || !character->IsMine() || character->Role() == nullptr) return;
    character->PhotonView()->Rpc("PhotonSetupPlayer", realtime::RpcTarget::Others, {character->Role()->name});
  });
  if (auto* health = player_->Health()) {
    healthSubscription_ = health->OnUpdateHP.Subscribe([this](int hp) {
      PlayerNetworkController* character = player();
      if (character == nullptr || !character->IsMine()) return;
      // The target includes this peer, so the number also comes back to the owner's copy and goes
      // through PhotonUpdateHealth into SetHP.
      character->PhotonView()->Rpc("PhotonUpdateHealth", realtime::RpcTarget::All, {hp});
    });
  }
  view->RegisterRpc("PhotonSetupPlayer", [this](const realtime::RpcArgs& args, const realtime::RpcInfo&) {
    if (const auto* name = RpcArg<std::string>(args, 0)) PhotonSetupPlayer(*name);
  });
  view->RegisterRpc("PhotonUpdateHealth", [this](const realtime::RpcArgs& args, const realtime::RpcInfo& info) {
    // Only the owner sets its character's hit points; anyone else could kill or heal at will.
    const PlayerNetworkController* character = player();
    if (character == nullptr || info.sender != character->OwnerActor()) {
      spdlog::warn("{}: PhotonUpdateHealth from actor {}, who does not own the character, ignored", device().name(),
                   info.sender);
      return;
    }
    // A missing or non-int count leaves the hit points unchanged.
    if (const int* count = RpcArg<int>(args, 0)) PhotonUpdateHealth(*count);
  });
  // The registration lasts as long as realtimeNotices_ holds it; OnDestroy resets it so that no
  // notice reaches a destroyed component.
  if (auto* client = RealtimeOf(device())) realtimeNotices_ = client->AddCallbackTarget(*this);
}

void PlayerSync::OnDestroy() { realtimeNotices_.Reset(); }

void PlayerSync::PhotonSetupPlayer(const std::string& roleName) {
  PlayerNetworkController* character = player();
  // The owner's copy is where the role was set, so an incoming role name never changes it.
  if (character == nullptr || character->IsMine()) return;
  character->Setup(roleName);
}

void PlayerSync::PhotonUpdateHealth(int count) {
  PlayerNetworkController* character = player();
  if (character == nullptr) return;
  if (auto* health = character->Health()) health->SetHP(count);
}

// The role went only to the peers present when it was set, so each owner repeats it to the
// newcomer alone. An owner without a role sends nothing now; its later Setup reaches the newcomer
// with the others.
void PlayerSync::OnPlayerEnteredRoom(const realtime::Player& newcomer) {
  PlayerNetworkController* character = player();
  if (character == nullptr || !character->IsMine() || character->Role() == nullptr) return;
  character->PhotonView()->RpcTo("PhotonSetupPlayer", newcomer.actorNumber, {character->Role()->name});
}

}  // namespace tavro::game
