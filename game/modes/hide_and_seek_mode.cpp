/*
 * Applies the hide-and-seek rules around the local player: stamina for sprinting, catching a hider
 * by looking at one, and the HUD's counts, colours and role panels. Update drives the stamina bar,
 * while UpdateEverySecond casts two look rays, one to name the player in sight and one to catch. A
 * catch goes out as damage through the target's CharacterHealth; the ceiling added in Init and
 * RefusalOfHit are this mode's rules for it. Input::canRun carries the sprint permission from
 * frame to frame. Init creates the HUD and the run sound, and the other hooks do without them when
 * they are absent.
 */
#include "game/modes/hide_and_seek_mode.h"

#include <stdexcept>

#include <fmt/format.h>

#include "game/hud/hud_frame.h"
#include "game/hud/input_view_controller.h"
#include "game/match/character_custom_data.h"
#include "game/match/character_health.h"
#include "game/match/color_type_converter.h"
#include "game/match/damage_ceiling.h"
#include "game/match/game_controller.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "game/modes/hide_and_seek_hud.h"
#include "game/modes/local_match.h"
#include "game/modes/look_ray.h"
#include "game/modes/mode_assets.h"
#include "platform/engine/audio/audio_source.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input/input.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"
#include "platform/movement/my_character.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

using Props = PlayerPropertiesExtensions;

// From this many players on, two seekers start the round.
constexpr int kPlayersForTwoSeekers = 7;

// Throwing here makes the constructor fail, so no rule object exists without its tunables. The
// result refers into the shared record and is valid only while that record lives.
const HideAndSeekAssets& Tunables(const std::shared_ptr<const ModeAssets>& assets) {
  if (!assets || !assets->hideAndSeek) throw std::invalid_argument("the hide-and-seek rules need their tunables");
  return *assets->hideAndSeek;
}

// A player without a role counts as team 0, neither hider nor seeker, so callers need no null
// check of their own.
int RoleTeam(const PlayerNetworkController& player) {
  const Role* role = player.Role();
  return role != nullptr ? role->teamId : 0;
}

// Acts only on a real change of state, since CheckRun asks for the same visibility on many frames
// in a row.
void SetObjectActive(engine::GameObject* object, bool active) {
  if (object != nullptr && object->activeSelf() != active) object->SetActive(active);
}

// The character a hit collider belongs to, when it is tagged as a character's.
PlayerNetworkController* TaggedCharacter(const engine::RaycastHit& hit) {
  engine::Collider* collider = hit.collider.Get();
  if (collider == nullptr || !collider->gameObject().CompareTag(GameController::PLAYER_TAG)) return nullptr;
  // The collider may sit on a child object, so the controller is looked up on the root of its
  // hierarchy; the result is null if the root has none.
  return collider->gameObject().root().GetComponent<PlayerNetworkController>();
}

}  // namespace

// assets_ has to be declared before tunables_ in the class: members are initialised in declaration
// order, and Tunables reads assets_.
HideAndSeekMode::HideAndSeekMode(std::shared_ptr<const GameSettings> settings, std::shared_ptr<const ModeAssets> assets)
    : GameMode(std::move(settings)), assets_(std::move(assets)), tunables_(Tunables(assets_)) {}

void HideAndSeekMode::RegisterTemplates(engine::Device& device, const std::string& hudName) {
  HideAndSeekHUD::RegisterTemplate(device, hudName);
}

// With 6 players there is one seeker, with 7 there are two.
int HideAndSeekMode::GetMaxOponentsCount(int playersCount) { return playersCount < kPlayersForTwoSeekers ? 1 : 2; }

// ---------------------------------------------------------------- hooks

void HideAndSeekMode::Init() {
  hideAndSeekHUD_ = CreateHUD<HideAndSeekHUD>();
  if (HideAndSeekHUD* hud = hideAndSeekHUD_.Get()) hud->unableColor = tunables_.unableColor;
  catchListeners_.clear();
  GameController* controller = GameController::Instance();
  // Without a controller Init ends here, with no run sound and no catch ceiling.
  if (controller == nullptr) return;
  engine::Device& device = controller->device();
  engine::GameObject& sound = device.CreateObject("runSound", &controller->gameObject());
  auto& source = sound.AddComponent<engine::AudioSource>();
  source.SetClip(engine::AudioClip{tunables_.runSound, tunables_.runSoundLength});
  // Looped, because CheckRun starts the sound once and lets it play until running stops.
  source.SetLoop(true);
  runSoundSource_ = &source;
  // A catch is the only damage a seeker deals. Its weapon text is the word
  // "caught" in the catcher's own language, so every language's word must pass.
  catchCeiling_ = DamageCeiling::Of(device).Add(
      [](const PlayerNetworkController& sender, std::string_view /*weapon*/) -> std::optional<int> {
        // The role is read when a hit is judged, so a hider who has since become a seeker is
        // covered without registering again.
        if (RoleTeam(sender) != kSeekerTeam) return std::nullopt;
        return kCatchDamage;
      });
}

void HideAndSeekMode::PlayerCreated() {
  GameController* controller = GameController::Instance();
  PlayerNetworkController* local = LocalPlayer();
  if (controller == nullptr || local == nullptr) return;
  const int team = RoleTeam(*local);
  HideAndSeekHUD* hud = hideAndSeekHUD_.Get();
  // A player without a role skips the controls and the stamina setup but still reaches the panel
  // loop, which then shows panel 0.
  if (team != 0) {
    if (auto* input = FindHudController<InputViewController>()) input->SetActiveControl(true, true, true, true);
    SetRunBarVisible(true);
    engine::Input::Of(controller->device()).canRun = true;
    if (hud != nullptr) {
      // The team colour has to be stored before PaintRunBar, which reads currentColor.
      if (const Teams* record = Settings().TeamAt(team)) hud->currentColor = record->teamColor;
      PaintRunBar(true);
      if (engine::Slider* bar = hud->RunSlider()) bar->SetValue(1.0f);
    }
  }
  if (hud == nullptr) return;
  for (std::size_t id = 0; id < HideAndSeekHUD::kRolePanels; ++id) {
    // At most one panel matches, so a hider who comes back as a seeker sees hiderPanel go off and
    // seekerPanel come on.
    SetObjectActive(hud->RolePanel(id), static_cast<int>(id) == team);
  }
}

void HideAndSeekMode::Spectate() {
  SetRunBarVisible(false);
  if (auto* input = FindHudController<InputViewController>()) input->SetActiveControl(false, false, false, true);
}

void HideAndSeekMode::WaitForPlayers() {
  SetRunBarVisible(false);
  HideAndSeekHUD* hud = hideAndSeekHUD_.Get();
  if (hud == nullptr) return;
  // Both counts stay blank until UpdatePlayersCount next writes them.
  if (engine::Text* hiders = hud->HidersLeft()) hiders->SetText("");
  if (engine::Text* seekers = hud->SeakersLeft()) seekers->SetText("");
}

void HideAndSeekMode::Update() {
  if (GameController* controller = GameController::Instance()) CheckRun(controller->device().clock().deltaTime());
}

void HideAndSeekMode::UpdateEverySecond() {
  // Each call makes a single catch attempt, so the hider has to be in the seeker's line of sight
  // at that very moment.
  GetInfoRay();
  UpdateDamageRay();
}

// May run again for the same player: the counts are worked out afresh, and ListenForCatch skips a
// player it already follows.
void HideAndSeekMode::SetupPlayer(PlayerNetworkController& player) {
  UpdatePlayersCount();
  if (auto* data = player.gameObject().GetComponent<CharacterCustomData>()) data->SetColor(player.PlayerColor());
  ListenForCatch(player);
}

void HideAndSeekMode::PlayersCountChanged() { UpdatePlayersCount(); }

void HideAndSeekMode::Disconnected() {
  // The sprint permission is the device's: whatever it plays next may run.
  if (GameController* controller = GameController::Instance()) engine::Input::Of(controller->device()).canRun = true;
}

void HideAndSeekMode::StartBeforeRound() {
  GameController* controller = GameController::Instance();
  MatchSubControllers* parts = controller != nullptr ? controller->SubControllers() : nullptr;
  if (parts != nullptr) parts->ShowMainStatus(controller->GetTranslate("RUN AND HIDE!"), kMainStatusSeconds);
}

std::string HideAndSeekMode::GetCustomPlayerInfo(PlayerNetworkController& playerInfo) {
  const GameController* controller = GameController::Instance();
  const realtime::Player* owner = playerInfo.Owner();
  // Only seekers get a line. Deaths tell how the role was gained: a seeker with 3 kills and 1
  // death shows 3 and "Got caught", one without deaths shows "First seeker".
  if (controller == nullptr || owner == nullptr || RoleTeam(playerInfo) != kSeekerTeam) return {};
  // The key starts with a Cyrillic capital Es (U+0421), as the texts are stored.
  return fmt::format("{1} : <b>{0}</b> | {2}", Props::Kills(*owner), controller->GetTranslate("\u0421aught"),
                     controller->GetTranslate(Props::Deaths(*owner) != 0 ? "Got caught" : "First seeker"));
}

void HideAndSeekMode::DecorateChatSender(ChatSender& sender, int localTeamId) const {
  // The sender keeps its colour when the settings have no team for this id.
  if (const Teams* team = Settings().TeamAt(localTeamId)) sender.colour = team->teamColor;
}

std::optional<std::string> HideAndSeekMode::RefusalOfHit(const PlayerNetworkController& victim,
                                                         const PlayerNetworkController& sender) const {
  // Two seekers may catch the same hider within one trip over the network:
  // the later catch was judged on a hider, but reaches a character that has
  // already come back as a seeker. The victim's device changes its role the
  // moment the first catch lands; every other peer's copy dies with that same
  // catch and takes the new role only when the victim announces it. So
  // refusing by the copy's role leaves the late catch without effect
  // everywhere: refused here, ignored on a dead copy there.
  if (RoleTeam(sender) == kSeekerTeam && RoleTeam(victim) != kHiderTeam) return "a catch lands only on a hider";
  // Hits from senders who are not seekers are not judged by this rule.
  return std::nullopt;
}

// ---------------------------------------------------------------- stamina

void HideAndSeekMode::CheckRun(float dt) {
  PlayerNetworkController* local = LocalPlayer();
  HideAndSeekHUD* hud = hideAndSeekHUD_.Get();
  engine::Slider* bar = hud != nullptr ? hud->RunSlider() : nullptr;
  if (local == nullptr || bar == nullptr) return;
  engine::Input& input = engine::Input::Of(local->device());
  const bool runHeld = input.GetButton(engine::Input::kRun);

  // Handled before the drain below, so when stamina runs out the sound stops on the next call,
  // once canRun is seen to be false.
  if (engine::AudioSource* sound = runSoundSource_.Get()) {
    if (runHeld && input.canRun) {
      if (!sound->isPlaying()) sound->Play();
    } else if (sound->isPlaying()) {
      sound->Stop();
    }
  }

  movement::MyCharacter* movement = local->Movement();
  const bool sprinting = movement != nullptr && movement->isSprinting();
  auto* controls = FindHudController<InputViewController>();
  if (sprinting || runHeld) {
    // Once the permission is gone, holding Run neither drains nor refills the bar: the player has
    // to let go to recover.
    if (!input.canRun) return;
    SetRunBarVisible(true);
    // Scaled by frame time, so ten frames of 0.1 seconds drain as much as one of a full second.
    bar->SetValue(bar->value() - kRunDrain * dt);
    if (bar->value() <= kRunEmpty) {
      // An empty bar ends the sprint at once. Within CheckRun only the refill branch gives the
      // permission back, so the sprint cannot flicker on and off around kRunEmpty.
      input.canRun = false;
      PaintRunBar(false);
      if (movement != nullptr) movement->StopSprint();
    }
  } else if (bar->value() < bar->maxValue()) {
    bar->SetValue(bar->value() + kRunRefill * dt);
    // The limit applies to every refill, not just after an empty bar: a player who lets go early
    // but is still at or below kRunAllowed after this step loses the permission until the bar
    // climbs past it.
    const bool allowed = bar->value() > kRunAllowed;
    PaintRunBar(allowed);
    input.canRun = allowed;
    // The run button stays while Run is held, which this branch never sees.
    if (controls != nullptr) controls->SetActiveRunButton(allowed);
  } else {
    // The bar is full and nobody is running, so it stays hidden until the next sprint.
    SetRunBarVisible(false);
  }
}

void HideAndSeekMode::SetRunBarVisible(bool visible) {
  HideAndSeekHUD* hud = hideAndSeekHUD_.Get();
  engine::Slider* bar = hud != nullptr ? hud->RunSlider() : nullptr;
  if (bar != nullptr) SetObjectActive(&bar->gameObject(), visible);
}

void HideAndSeekMode::PaintRunBar(bool allowed) {
  HideAndSeekHUD* hud = hideAndSeekHUD_.Get();
  engine::Image* fill = hud != nullptr ? hud->RunBar() : nullptr;
  // fill is found through hud, so a non-null fill means hud can be read here.
  if (fill != nullptr) fill->SetColor(allowed ? hud->currentColor : hud->unableColor);
}

// ---------------------------------------------------------------- look rays

void HideAndSeekMode::GetInfoRay() {
  HideAndSeekHUD* hud = hideAndSeekHUD_.Get();
  engine::Text* info = hud != nullptr ? hud->PlayerInfo() : nullptr;
  // While canGetInfo is off, the text keeps its last content instead of being cleared.
  if (!canGetInfo || info == nullptr) return;
  GameController* controller = GameController::Instance();
  if (controller == nullptr || controller->LookOrigin() == nullptr) return;
  const std::optional<engine::RaycastHit> hit = LocalLookRay(kInfoRaycastLength);
  const PlayerNetworkController* seen = hit ? TaggedCharacter(*hit) : nullptr;
  // Looking away has to clear the text, or the last name seen would stay on screen.
  if (seen == nullptr) {
    info->SetText("");
    return;
  }
  info->SetText("<color=" + ColorTypeConverter::ToRGBHex(seen->PlayerColor()) + ">" + seen->gameObject().name() +
                "</color>");
}

void HideAndSeekMode::UpdateDamageRay() {
  GameController* controller = GameController::Instance();
  PlayerNetworkController* local = LocalPlayer();
  if (controller == nullptr || local == nullptr || controller->LookOrigin() == nullptr) return;
  const auto* data = local->gameObject().GetComponent<CharacterCustomData>();
  // The flag is read from the local character, so a player who may not catch casts no ray at all.
  if (data == nullptr || !data->canCatch) return;
  const std::optional<engine::RaycastHit> hit = LocalLookRay(tunables_.catchRaycastLength);
  PlayerNetworkController* target = hit ? TaggedCharacter(*hit) : nullptr;
  // Fellow seekers and players without a role are passed over. The role can still change while the
  // hit travels, which is the case RefusalOfHit handles.
  if (target == nullptr || RoleTeam(*target) != kHiderTeam) return;
  CharacterHealth* health = target->Health();
  const auto* client = RealtimeOf(controller->device());
  if (health == nullptr || client == nullptr) return;
  // The health component checks the damage rules before sending.
  health->TotalDamage(kCatchDamage, client->LocalPlayer(), controller->GetTranslate("caught"));
}

// ---------------------------------------------------------------- counters and sounds

void HideAndSeekMode::UpdatePlayersCount() {
  GameController* controller = GameController::Instance();
  HideAndSeekHUD* hud = hideAndSeekHUD_.Get();
  if (controller == nullptr || hud == nullptr) return;
  const RoundState state = controller->RoundState();
  // In other round states the texts are left as they are.
  if (state != RoundState::BeforeRound && state != RoundState::StartRound && state != RoundState::EndRound) return;
  int hiders = 0;
  int seekers = 0;
  for (const PlayerNetworkController* player : controller->Players()) {
    // Players without a role count on neither side: of 8 players, 5 hiders, 2 seekers and one
    // without a role show as 5 and 2.
    const int team = RoleTeam(*player);
    if (team == kHiderTeam) ++hiders;
    if (team == kSeekerTeam) ++seekers;
  }
  if (engine::Text* text = hud->HidersLeft()) text->SetText(std::to_string(hiders));
  if (engine::Text* text = hud->SeakersLeft()) text->SetText(std::to_string(seekers));
}

void HideAndSeekMode::ListenForCatch(PlayerNetworkController& player) {
  // Entries whose character is gone are dropped first, so the list does not grow as players leave
  // and the search below meets only live ones.
  std::erase_if(catchListeners_, [](const CatchListener& listener) { return !listener.player; });
  for (const CatchListener& listener : catchListeners_) {
    // A second subscription would play the catch sound twice for one death.
    if (listener.player.Get() == &player) return;
  }
  CharacterHealth* health = player.Health();
  // Nothing is stored for a character without a health component, so a later SetupPlayer can still
  // add it.
  if (health == nullptr) return;
  engine::GameObject& character = player.gameObject();
  engine::AudioSource* source = character.GetComponent<engine::AudioSource>();
  if (source == nullptr) source = &character.AddComponent<engine::AudioSource>();
  const engine::AudioClip clip{tunables_.catchSound, tunables_.catchSoundLength};
  // The subscription is stored beside its player and goes when that entry is erased. The handler
  // holds a handle to the audio source and its own copy of the clip, so it does not depend on this
  // rule object and does nothing once the source is gone.
  catchListeners_.push_back({engine::Handle<PlayerNetworkController>(&player),
                             health->OnDie.Subscribe([audio = engine::Handle<engine::AudioSource>(source), clip] {
                               if (auto* live = audio.Get()) live->PlayOneShot(clip);
                             })});
}

}  // namespace tavro::game
