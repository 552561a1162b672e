/*
 * Runs the investigation mode's client side: each frame it casts one look ray and turns the hit
 * into weapon prompts, player names or a body to inspect. Install registers callbacks that build
 * the component, its widgets and the character markers when a scene is set up. Button clicks act
 * on the target the last frames remembered, and weapon changes travel as remote calls so every
 * device alters its own list. That list is shared by index: a weapon's object name is its position
 * in it, so entries are switched off and reused rather than removed.
 */
#include "game/modes/ttt_custom_script.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "game/match/character_custom_data.h"
#include "game/match/character_health.h"
#include "game/match/color_type_converter.h"
#include "game/match/game_controller.h"
#include "game/match/match_scene_parts.h"
#include "game/match/network_view.h"
#include "game/match/player_network_controller.h"
#include "game/match/realtime_access.h"
#include "game/match/room_properties.h"
#include "game/match/scene_instance.h"
#include "game/modes/look_ray.h"
#include "game/modes/mode_assets.h"
#include "game/modes/murder_mode.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/rigidbody.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

constexpr int kTraitorTeam = 2;
// As many weapons as the murder mode keeps lying in the world at most.
constexpr std::size_t kMaxDroppedWeapons = 20;
constexpr glm::vec3 kWorldForward{0.0f, 0.0f, 1.0f};
constexpr std::string_view kTraitorHighlighter = "traitorHighlighter";

// The room's mode is tested inside the scene and character callbacks, not at installation, so one
// installation can serve rooms of other modes without adding anything to them.
bool InvestigationRoom() { return RoomPropertiesHandler::GameMode() == std::string("TTT"); }

// A body is a player who played a role in a team and whose hit points are
// spent; a copy not yet set up by its owner holds no hit points either.
bool IsBody(const PlayerNetworkController& player) {
  const CharacterHealth* health = player.Health();
  const Role* role = player.Role();
  return health != nullptr && health->IsDead() && role != nullptr && role->teamId != 0;
}

// The look code calls this every frame, so the text is written only when it differs from what is
// shown.
void SetChangedText(const engine::Handle<engine::Text>& text, std::string value) {
  if (text && text->text() != value) text->SetText(std::move(value));
}

// Compares with the object's own active flag, so repeated calls with the same value change
// nothing.
void SetShown(const engine::Handle<engine::Button>& button, bool shown) {
  if (button && button->gameObject().activeSelf() != shown) button->gameObject().SetActive(shown);
}

}  // namespace

TTTCustomScript* TTTCustomScript::instance() {
  engine::Device* device = engine::Device::CurrentOrNull();
  return device != nullptr ? SceneInstance<TTTCustomScript>::Of(*device) : nullptr;
}

void TTTCustomScript::Install(engine::Device& device, std::shared_ptr<const ModeAssets> assets) {
  // Checked before anything is registered, because SetTunables later dereferences these tunables
  // without a check of its own.
  if (!assets || !assets->ttt) throw std::invalid_argument("the investigation scenes need the investigation tunables");
  // The callback holds its own shared pointer to the assets, which keeps the tunables alive for
  // scenes built long after this call returns.
  MatchSceneParts::Of(device).Add([&device, assets](engine::GameObject&, engine::GameObject& hud) {
    if (!InvestigationRoom()) return;
    // An object of its own beside the controller's: the controller's object
    // carries the controller's network view.
    engine::GameObject& object = device.CreateObject("TTTCustomScript");
    object.AddComponent<NetworkView>().BindSceneView(kTTTCustomScriptViewId);
    auto& script = object.AddComponent<TTTCustomScript>();
    script.SetTunables(assets);
    script.BuildWidgets(hud);
  });
  CharacterParts::Of(device).Add([](engine::GameObject& character) {
    if (!InvestigationRoom()) return;
    auto* data = character.GetComponent<CharacterCustomData>();
    if (data == nullptr) return;
    // The marker is a child of the character and starts switched off; HighlightTraitors decides
    // later, once roles can be compared, whether it shows.
    engine::GameObject& marker = character.device().CreateObject(std::string(kTraitorHighlighter), &character);
    marker.SetActive(false);
    data->traitorHighlighter = &marker;
  });
}

// Creates the widgets under one root on the HUD and keeps pointers to those that later calls
// update. The close button needs no member, since only its click subscription is used.
void TTTCustomScript::BuildWidgets(engine::GameObject& hud) {
  engine::Device& device = hud.device();
  TTTCustomScript& script = *this;
  engine::GameObject& root = device.CreateObject("TTTUI", &hud);
  auto& widgets = engine::WidgetRegistry::On(root);
  script.otherPlayerName = &widgets.Add<engine::Text>("otherPlayerName");
  script.otherPlayerHealth = &widgets.Add<engine::Text>("otherPlayerHealth");
  script.playerHealth = &widgets.Add<engine::Text>("playerHealth");
  script.showDeadInfoButton = &widgets.Add<engine::Button>("showDeadInfoButton");

  engine::GameObject& panel = widgets.AddObject("deadBodyInfoPanel");
  script.deadBodyInfoPanel = &panel;
  script.deadName = &widgets.Add<engine::Text>("deadName", &panel);
  script.deadTeam = &widgets.Add<engine::Text>("deadTeam", &panel);
  script.deadIndentifyTime = &widgets.Add<engine::Text>("deadIndentifyTime", &panel);
  auto& close = widgets.Add<engine::Button>("hideDeadInfoButton", &panel);

  script.pickUpSpawnedWeaponButton = &widgets.Add<engine::Button>("pickUpSpawnedWeaponButton");
  script.changeWeaponButton = &widgets.Add<engine::Button>("changeWeaponButton");
  script.pickUpWeaponName =
      &widgets.Add<engine::Text>("pickUpWeaponName", &script.pickUpSpawnedWeaponButton->gameObject());
  script.toChangeWeaponName =
      &widgets.Add<engine::Text>("toChangeWeaponName", &script.changeWeaponButton->gameObject());
  script.myChangeWeaponName =
      &widgets.Add<engine::Text>("myChangeWeaponName", &script.changeWeaponButton->gameObject());

  // These appear only in answer to what the player looks at or clicks, so they start hidden.
  for (engine::GameObject* hidden :
       {&panel, &script.showDeadInfoButton->gameObject(), &script.pickUpSpawnedWeaponButton->gameObject(),
        &script.changeWeaponButton->gameObject()}) {
    hidden->SetActive(false);
  }
  // The subscriptions capture this component and are stored in buttons_, which OnDestroy clears so
  // that no click can reach a destroyed object.
  const auto bind = [this](engine::Button& button, void (TTTCustomScript::*handler)()) {
    buttons_.push_back(button.onClick.Subscribe([this, handler] { (this->*handler)(); }));
  };
  bind(*script.showDeadInfoButton, &TTTCustomScript::ShowDeadBodyInfo);
  bind(close, &TTTCustomScript::HideDeadBodyInfo);
  bind(*script.pickUpSpawnedWeaponButton, &TTTCustomScript::PickUpWeapon);
}

// Copies the reaches and the drop force into members for the per-frame code. The health texts and
// colours stay in the assets, where HealthText reads them when needed.
void TTTCustomScript::SetTunables(std::shared_ptr<const ModeAssets> assets) {
  assets_ = std::move(assets);
  const TTTAssets& ttt = *assets_->ttt;
  raycastLength = ttt.raycastLength;
  otherPlayerRaycastLength = ttt.otherPlayerRaycastLength;
  dropForce = ttt.dropForce;
  pickUpGunObject = std::string(MurderMode::kDroppedGunTemplate);
}

// ---------------------------------------------------------------- lifecycle

void TTTCustomScript::Awake() { SceneInstance<TTTCustomScript>::Set(device(), *this); }

void TTTCustomScript::Start() {
  // A controller that was already set is kept; the global one is only the fallback. Without
  // either, the component neither listens for spawns nor registers its remote calls.
  if (!multiplayerMenu) multiplayerMenu = GameController::Instance();
  GameController* controller = multiplayerMenu.Get();
  if (controller == nullptr) {
    spdlog::error("{}: the investigation component found no match controller", device().name());
    return;
  }
  spawned_ = controller->OnSpawnPlayer.Subscribe([this] { OnPlayerCreated(); });
  if (NetworkView* view = gameObject().GetComponent<NetworkView>()) RegisterRpcs(*view);
}

// Every one of these handlers captures this component, so they must be released before it goes
// away.
void TTTCustomScript::OnDestroy() {
  spawned_.Reset();
  healthChanged_.Reset();
  newLife_.Reset();
  buttons_.clear();
}

// Arguments come from other devices, so each handler checks that they can be read as the expected
// types and drops the call otherwise.
void TTTCustomScript::RegisterRpcs(NetworkView& view) {
  view.RegisterRpc("PhotonResetAllWeapons", [this](const realtime::RpcArgs&, const realtime::RpcInfo& info) {
    // Only the master starts rounds; anyone else clearing the weapons is refused.
    if (FromMaster(info, "PhotonResetAllWeapons")) PhotonResetAllWeapons();
  });
  view.RegisterRpc("PhotonDisableDropedWeapon", [this](const realtime::RpcArgs& args, const realtime::RpcInfo&) {
    if (const int* id = RpcArg<int>(args, 0)) PhotonDisableDropedWeapon(*id);
  });
  view.RegisterRpc("PhotonDropWeapon", [this](const realtime::RpcArgs& args, const realtime::RpcInfo&) {
    const auto* position = RpcArg<glm::vec3>(args, 0);
    const auto* rotation = RpcArg<glm::quat>(args, 1);
    if (position != nullptr && rotation != nullptr) PhotonDropWeapon(*position, *rotation);
  });
  view.RegisterRpc("PhotonSpawnWeapons", [this](const realtime::RpcArgs& args, const realtime::RpcInfo&) {
    const auto* places = RpcArg<std::vector<int>>(args, 0);
    const auto* weapons = RpcArg<std::vector<int>>(args, 1);
    if (places != nullptr && weapons != nullptr) PhotonSpawnWeapons(*places, *weapons);
  });
}

// ---------------------------------------------------------------- player creation

void TTTCustomScript::OnPlayerCreated() {
  GameController* controller = multiplayerMenu.Get();
  if (controller == nullptr) return;
  PlayerNetworkController* local = controller->Player();
  // Subscribes once per health component. A respawn that keeps the same component leaves the
  // subscriptions alone, while a new component replaces both, so the text never follows an old
  // character.
  if (local != nullptr && local->Health() != nullptr && watchedHealth_.Get() != local->Health()) {
    watchedHealth_ = local->Health();
    healthChanged_ = local->Health()->OnUpdateHP.Subscribe([this](int) { UpdateHealthUI(); });
    newLife_ = local->Health()->OnHealthUpdated.Subscribe([this](int) { UpdateHealthUI(); });
  }
  UpdateHealthUI();
  const RoundState state = controller->RoundState();
  // A player created in any other state gets only the refreshed health text; the weapon reset and
  // the traitor markers belong to the start of a round.
  if (state != RoundState::BeforeRound && state != RoundState::StartRound) return;
  HideDeadBodyInfo();
  const auto* client = RealtimeOf(device());
  // Every device runs this for its own player, but only the master sends, so the room gets the
  // reset from one source. The receiving handler refuses it from anyone else.
  if (client != nullptr && client->IsMasterClient()) {
    if (NetworkView* view = gameObject().GetComponent<NetworkView>()) {
      view->Rpc("PhotonSpawnWeapons", realtime::RpcTarget::All, {std::vector<int>{}, std::vector<int>{}});
      view->Rpc("PhotonResetAllWeapons", realtime::RpcTarget::All);
    }
  }
  // Each creation takes a new number, and the delayed step runs only if its number is still the
  // latest. If creation 3 happens while the step of creation 2 is waiting, the older step does
  // nothing. The handle covers a component destroyed in the meantime.
  const int creation = ++creation_;
  engine::Handle<TTTCustomScript> self(this);
  device().Delay(kHighlightDelaySeconds, [self, creation] {
    if (TTTCustomScript* live = self.Get(); live != nullptr && live->creation_ == creation) live->HighlightTraitors();
  });
}

// Markers are set both on and off, so those left from earlier roles disappear. If the local player
// is on team 1, every remote marker goes off; if on team 2, only remote players of team 2 keep
// one.
void TTTCustomScript::HighlightTraitors() {
  GameController* controller = multiplayerMenu.Get();
  if (controller == nullptr) return;
  const PlayerNetworkController* local = controller->Player();
  const bool traitor = local != nullptr && local->Role() != nullptr && local->Role()->teamId == kTraitorTeam;
  for (PlayerNetworkController* other : controller->Players()) {
    if (!other->gameObject().CompareTag(PlayerNetworkController::kRemoteTag)) continue;
    auto* data = other->gameObject().GetComponent<CharacterCustomData>();
    if (data == nullptr || !data->traitorHighlighter) continue;
    const bool marked = traitor && other->Role() != nullptr && other->Role()->teamId == kTraitorTeam;
    data->traitorHighlighter->SetActive(marked);
  }
}

// ---------------------------------------------------------------- looking around

std::optional<engine::RaycastHit> TTTCustomScript::LookRay(float length) const {
  const GameController* controller = multiplayerMenu.Get();
  const PlayerNetworkController* local = controller != nullptr ? controller->Player() : nullptr;
  return game::LookRay(mainCamera.Get(), local != nullptr ? &local->gameObject() : nullptr, length);
}

void TTTCustomScript::Update() {
  GameController* controller = multiplayerMenu.Get();
  // The look origin is fetched again each frame because the controller may change it. Without one
  // the frame ends here and the prompts stay as they were.
  mainCamera = controller != nullptr ? engine::Handle<engine::Transform>(controller->LookOrigin()) : nullptr;
  if (!mainCamera) return;
  // One ray as long as the longer reach serves both: within the shorter
  // reach its first hit is the same one, or there is none.
  const std::optional<engine::RaycastHit> look = LookRay(std::max(raycastLength, otherPlayerRaycastLength));
  // With reaches of 3 and 10, a hit at distance 6 counts for players but is treated as no hit for
  // weapons.
  const auto within = [&look](float length) {
    return look && look->distance <= length ? look : std::optional<engine::RaycastHit>();
  };
  LookAtWeapons(within(raycastLength));
  LookAtPlayers(within(otherPlayerRaycastLength));
}

void TTTCustomScript::LookAtWeapons(const std::optional<engine::RaycastHit>& hit) {
  engine::GameObject* root = HasTag(hit, weaponTag) ? HitRoot(hit) : nullptr;
  if (root != nullptr) {
    weaponToPickUpObject = root;
    // The object's name is the weapon's index, written by PhotonDropWeapon. A name that is not a
    // number gives -1, which keeps the button hidden and makes PickUpWeapon send nothing.
    const std::optional<int> id = ParseIndex(root->name());
    idWeaponToPickUp = id.value_or(-1);
    SetShown(pickUpSpawnedWeaponButton, id.has_value());
    return;
  }
  weaponToPickUpObject.Reset();
  SetChangedText(pickUpWeaponName, "");
  SetChangedText(toChangeWeaponName, "");
  SetChangedText(myChangeWeaponName, "");
  SetShown(pickUpSpawnedWeaponButton, false);
  SetShown(changeWeaponButton, false);
}

// Sorts the view into four cases: nothing in reach, something that is not a player, a living
// player and a body. Only a body offers the inspect button, and only while no body is being
// inspected.
void TTTCustomScript::LookAtPlayers(const std::optional<engine::RaycastHit>& hit) {
  if (!hit) {
    ClearOtherPlayerTexts();
    ForgetOtherPlayer();
    SetInspectButton(false);
    return;
  }
  engine::GameObject* root = HasTag(hit, bloodTag) ? HitRoot(hit) : nullptr;
  if (root == nullptr) {
    // While the body panel is open, a glance at a wall or the floor keeps the remembered target;
    // only a ray that hits nothing forgets it.
    if (nowSearchBody) return;
    ClearOtherPlayerTexts();
    SetInspectButton(false);
    ForgetOtherPlayer();
    return;
  }
  // A new target is only recorded in this frame. Its texts and button follow on the next frame, if
  // the ray still meets the same object.
  if (otherPlayer.Get() != root) {
    otherPlayer = root;
    otherPlayerNetworkController = root->GetComponent<PlayerNetworkController>();
    const PlayerNetworkController* other = otherPlayerNetworkController.Get();
    isOtherPlayerDead = other != nullptr && IsBody(*other);
    return;
  }
  const PlayerNetworkController* other = otherPlayerNetworkController.Get();
  // Checked again every frame, since the player being looked at may die or start a new life under
  // the same object.
  isOtherPlayerDead = other != nullptr && IsBody(*other);
  auto* data = root->GetComponent<CharacterCustomData>();
  if (!isOtherPlayerDead) {
    SetChangedText(otherPlayerName, root->name());
    SetChangedText(otherPlayerHealth, data != nullptr ? HealthText(*data) : std::string());
    SetInspectButton(false);
    return;
  }
  if (nowSearchBody) {
    ClearOtherPlayerTexts();
    SetInspectButton(false);
    return;
  }
  // The name stays hidden until the body has been identified, which ShowDeadBodyInfo does on the
  // first inspection.
  const bool identified = data != nullptr && data->identifiedBody;
  SetChangedText(otherPlayerName, identified ? "Dead " + root->name() : std::string("Unindentified body"));
  SetChangedText(otherPlayerHealth, "");
  SetInspectButton(true);
}

std::string TTTCustomScript::HealthText(CharacterCustomData& data) const {
  const GameController* controller = multiplayerMenu.Get();
  if (assets_ && assets_->ttt && controller != nullptr) {
    const TTTAssets& ttt = *assets_->ttt;
    // The translated texts and colours are filled in first, because SetHealthPropeties runs on
    // them and the lines below read the current pair it leaves.
    for (std::size_t i = 0; i < CharacterCustomData::kHealthClasses; ++i) {
      data.healthTexts[i] = controller->GetTranslate(ttt.healthTexts[i]);
      data.healthColors[i] = ttt.healthColors[i];
    }
  }
  data.SetHealthPropeties();
  return "<color=" + ColorTypeConverter::ToRGBHex(data.currentHealthColor) + ">" + data.currentHealthText + "</color>";
}

void TTTCustomScript::ForgetOtherPlayer() {
  otherPlayer.Reset();
  otherPlayerNetworkController.Reset();
  isOtherPlayerDead = false;
}

void TTTCustomScript::ClearOtherPlayerTexts() {
  SetChangedText(otherPlayerName, "");
  SetChangedText(otherPlayerHealth, "");
}

void TTTCustomScript::SetInspectButton(bool shown) { SetShown(showDeadInfoButton, shown); }

// ---------------------------------------------------------------- widget handlers

void TTTCustomScript::ShowDeadBodyInfo() {
  PlayerNetworkController* other = otherPlayerNetworkController.Get();
  // Only a body can be inspected: anything else would announce a living
  // player as found dead to the whole room.
  if (other == nullptr || !IsBody(*other)) return;
  // Set before the panel opens so that LookAtPlayers stops offering the inspect button and holds
  // on to the target.
  nowSearchBody = true;
  if (deadBodyInfoPanel) deadBodyInfoPanel->SetActive(true);
  auto* data = other->gameObject().GetComponent<CharacterCustomData>();
  // Inspecting a body that is already identified shows the panel again without repeating the
  // identification.
  if (data != nullptr && !data->identifiedBody) data->IdentifyBody();
  const GameController* controller = multiplayerMenu.Get();
  const Role* role = other->Role();
  const std::string roleName = role != nullptr && controller != nullptr ? controller->TryTranslateName(role->name) : "";
  SetChangedText(deadName, "His name - " + other->gameObject().name());
  SetChangedText(deadTeam, "He was - " + roleName);
  // Whole seconds since death, rounded down: a death at 100.0 read at 112.7 shows 12. Without a
  // recorded time of death the field is left blank.
  if (data != nullptr && data->timeWhenDead > 0.0) {
    const auto seconds = static_cast<long long>(std::floor(device().clock().time() - data->timeWhenDead));
    SetChangedText(deadIndentifyTime, std::to_string(seconds));
  } else {
    SetChangedText(deadIndentifyTime, "");
  }
  SetInspectButton(false);
}

// Also called at the start of a round, so a panel left open does not carry over. The
// identification of the body itself is untouched.
void TTTCustomScript::HideDeadBodyInfo() {
  nowSearchBody = false;
  if (deadBodyInfoPanel) deadBodyInfoPanel->SetActive(false);
}

void TTTCustomScript::UpdateHealthUI() {
  const GameController* controller = multiplayerMenu.Get();
  const PlayerNetworkController* local = controller != nullptr ? controller->Player() : nullptr;
  const CharacterHealth* health = local != nullptr ? local->Health() : nullptr;
  // Without a local player or health component the last shown number stays.
  if (health != nullptr) SetChangedText(playerHealth, std::to_string(health->HP()));
}

void TTTCustomScript::PickUpWeapon() {
  // The index must be in range and the weapon still lying active, as another player may have taken
  // it since the last look. The weapon is not switched off here directly: the remote call does
  // that on every device, including this one.
  if (idWeaponToPickUp >= 0 && static_cast<std::size_t>(idWeaponToPickUp) < dropedWeapons.size()) {
    const auto& weapon = dropedWeapons[static_cast<std::size_t>(idWeaponToPickUp)];
    if (weapon && weapon->activeSelf()) {
      if (NetworkView* view = gameObject().GetComponent<NetworkView>()) {
        view->Rpc("PhotonDisableDropedWeapon", realtime::RpcTarget::All, {idWeaponToPickUp});
      }
    }
  }
  SetShown(pickUpSpawnedWeaponButton, false);
}

// ---------------------------------------------------------------- dropped weapons

void TTTCustomScript::PhotonResetAllWeapons() {
  // Weapons are switched off, not destroyed, so the indices and names stay valid and
  // PhotonDropWeapon can use the objects again.
  for (const auto& weapon : dropedWeapons) {
    if (weapon) weapon->SetActive(false);
  }
}

void TTTCustomScript::PhotonDisableDropedWeapon(int id) {
  // The index arrives from the network, so values outside the list are ignored.
  if (id < 0 || static_cast<std::size_t>(id) >= dropedWeapons.size()) return;
  if (const auto& weapon = dropedWeapons[static_cast<std::size_t>(id)]) weapon->SetActive(false);
}

// Finds an object in three steps: the first inactive weapon, else a lying one once the cap is
// reached, else a new instance. Peers refer to weapons by index, so every device has to go through
// these steps in the same order.
void TTTCustomScript::PhotonDropWeapon(const glm::vec3& position, const glm::quat& rotation) {
  engine::GameObject* weapon = nullptr;
  for (const auto& dropped : dropedWeapons) {
    if (dropped && !dropped->activeSelf()) {
      weapon = dropped.Get();
      break;
    }
  }
  // A peer's calls could otherwise make weapons without bound: past the cap
  // the oldest lying weapon moves, in the same order on every device.
  if (weapon == nullptr && dropedWeapons.size() >= kMaxDroppedWeapons) {
    // With 20 weapons lying, the next drop moves index 0, the one after it index 1, and the
    // counter wraps back to 0 after index 19.
    weapon = dropedWeapons[recycledWeapon_ % dropedWeapons.size()].Get();
    ++recycledWeapon_;
  }
  if (weapon == nullptr) {
    weapon = &device().Instantiate(pickUpGunObject, position, rotation);
    // Named before it is added, so the size equals its future index: the first weapon is called 0.
    // LookAtWeapons reads the index back from this name.
    weapon->SetName(std::to_string(dropedWeapons.size()));
    dropedWeapons.emplace_back(weapon);
  } else {
    weapon->transform().SetPositionAndRotation(position, rotation);
    weapon->SetActive(true);
  }
  // The push follows the world's forward axis, not the weapon's rotation.
  if (auto* body = weapon->GetComponent<engine::Rigidbody>()) body->AddForce(kWorldForward * dropForce);
}

void TTTCustomScript::PhotonSpawnWeapons(const std::vector<int>& spawnPlaces, const std::vector<int>& weaponIds) {
  // Weapons are not spawned in this mode; the call only keeps peers in step.
  (void)spawnPlaces;
  (void)weaponIds;
}

}  // namespace tavro::game
