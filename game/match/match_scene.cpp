/*
 * Assembles what a device and its scenes need to run a match. InstallMatch prepares the device:
 * main settings first, then network objects, the character template, the map scenes, localization,
 * rooms and voice. Control comes back later through the callback handed over in
 * RegisterMatchScenes, which fills a map scene by way of BuildSceneEvents and BuildMatchObjects.
 * The latter makes the timer, spectator, cameras and registered extra parts, then adds the
 * GameController and hands it pointers to them.
 */
#include "game/match/match_scene.h"

#include "game/match/camera_controller.h"
#include "game/match/camera_reactions.h"
#include "game/match/game_controller.h"
#include "game/match/main_settings.h"
#include "game/match/map_settings.h"
#include "game/match/match_room.h"
#include "game/match/match_scene_parts.h"
#include "game/match/network_view.h"
#include "game/match/player_network_controller.h"
#include "game/match/scene_events_builder.h"
#include "game/match/spectator.h"
#include "game/match/spectator_ui.h"
#include "game/match/timer_controller.h"
#include "game/match/voice_manager.h"
#include "game/match/weapon_sway.h"
#include "platform/engine/camera.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/content/map_scene.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/localization/localization_store.h"
#include "platform/engine/templates.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

void RegisterMatchScenes(engine::SceneManager& scenes, const engine::MapCatalogue& catalogue) {
  engine::RegisterMapScenes(scenes, catalogue, [](engine::GameObject& descriptor, const engine::MapSceneData& map) {
    // MapSettings goes onto the descriptor first, so it is already in the scene while the events
    // and the match objects are built.
    descriptor.AddComponent<MapSettings>(map);
    BuildSceneEvents(descriptor.device(), map);
    BuildMatchObjects(descriptor.device());
  });
}

CameraController& BuildCameraRig(engine::Device& device) {
  CameraController& rig = CameraController::Create(device);
  // The main camera must already have a parent transform, since it is dereferenced without a
  // check. The reactions work on this holder, not on the camera's own transform.
  engine::Transform& holder = *rig.MainCamera()->transform().parent();
  auto& reactions = rig.gameObject().AddComponent<CameraReactions>();
  reactions.cameraHolder = &holder;
  auto& sway = rig.WeaponCamera()->gameObject().AddComponent<WeaponSway>();
  reactions.weaponHolder = &sway.transform();
  // Without main settings on the device, shake, bob and sway keep the defaults of their
  // components.
  if (const MainSettings* settings = MainSettings::Of(device)) {
    const CameraSettingsData& authored = settings->cameras();
    rig.shakeStrength = authored.shakeStrength;
    reactions.bobExaggeration = authored.bobExaggeration;
    reactions.multiplier = authored.multiplier;
    sway.swayCurve = engine::AnimationCurve(authored.swayCurve);
  }
  return rig;
}

void BuildMatchObjects(engine::Device& device) {
  engine::GameObject& controllerObject = device.CreateObject("GameController");
  engine::GameObject& hud = device.CreateObject("HUD");

  engine::GameObject& timerPanel = device.CreateObject("timerUI", &hud);
  auto& timerText = device.CreateObject("timer", &timerPanel).AddComponent<engine::Text>();
  engine::WidgetRegistry::On(timerPanel).Register("timer", timerText);
  auto& timer = controllerObject.AddComponent<TimerController>();
  timer.SetTimerUI(TimerUI{&timerPanel, &timerText});
  // The panel starts hidden. The timer already holds pointers to it and its text, so both must
  // live as long as the timer uses them.
  timerPanel.SetActive(false);

  SpectatorUI& spectatorUI = SpectatorUI::Create(device, &hud);
  engine::GameObject& rig = device.CreateObject("SpectatorCamera");
  auto& spectator = rig.AddComponent<Spectator>();
  spectator.CamOcclusion = engine::layers::Mask(engine::layers::Ground);

  CameraController& cameras = BuildCameraRig(device);

  // TimerController is already on controllerObject at this point but GameController is not, so a
  // builder that looks for the latter finds nothing yet.
  MatchSceneParts::Of(device).BuildAll(controllerObject, hud);

  auto& controller = controllerObject.AddComponent<GameController>();
  controller.SetSceneParts(&timer, &spectator, &spectatorUI, &hud.transform());
  controller.SetCameraController(&cameras);
}

void InstallMatch(engine::Device& device, const engine::LoadedContent& content) {
  InstallMatch(device, content.Get<MatchContent>(), content.Find<engine::MapCatalogue>(),
               content.Find<engine::LocaleTable>());
}

void InstallMatch(engine::Device& device, const MatchContent& match, std::shared_ptr<const engine::MapCatalogue> maps,
                  std::shared_ptr<const engine::LocaleTable> locales) {
  MainSettings& settings = InstallMainSettings(device, match, maps.get());
  NetworkObjects::Install(device);
  // The template name comes from the settings installed above, so this has to follow them. A
  // template already registered under that name is kept.
  if (!device.templates().Has(settings.player())) PlayerNetworkController::RegisterTemplate(device, settings.player());
  if (maps != nullptr) RegisterMatchScenes(device.scenes(), *maps);
  // A store already on the device wins over the given table, and with a null table none is
  // installed.
  if (device.Find<engine::LocalizationStore>() == nullptr && locales != nullptr) {
    engine::LocalizationStore::Install(device, std::move(locales));
  }
  MatchRooms::Install(device);
  VoiceManager::Register(device);
}

}  // namespace tavro::game
