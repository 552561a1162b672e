#include "game/launcher/device_setup.h"

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "game/account/backend.h"
#include "game/combat/combat_setup.h"
#include "game/economy/external_pages.h"
#include "game/hud/hud_frame.h"
#include "game/hud/match_interface.h"
#include "game/hud/status_panels.h"
#include "game/items/catalogue_content.h"
#include "game/items/items_database.h"
#include "game/launcher/backend_match_reports.h"
#include "game/launcher/launcher_scene.h"
#include "game/lobby/advert_settings.h"
#include "game/lobby/lobby_content.h"
#include "game/lobby/realtime_session.h"
#include "game/match/game_mode_registry.h"
#include "game/match/match_backend.h"
#include "game/match/match_event_log.h"
#include "game/match/match_scene.h"
#include "game/match/mode_content.h"
#include "game/match/sound_table.h"
#include "game/modes/game_modes.h"
#include "game/modes/mode_assets.h"
#include "game/social/messenger_calendar.h"
#include "game/social/messenger_delivery.h"
#include "platform/backend/avatar_fetcher.h"
#include "platform/engine/audio/audio_clip.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/content/map_scene_data.h"
#include "platform/engine/device.h"
#include "platform/engine/localization/locale_table.h"
#include "platform/engine/localization/localization_store.h"
#include "platform/engine/messages.h"
#include "platform/engine/scenes.h"
#include "platform/engine/time.h"
#include "platform/engine/work_queue.h"

namespace tavro::game {
namespace {

// Keeps the realtime client in step with the device: received messages are
// handled at the start of each step, queued ones sent at its end, and the
// client knows when the application is in the background.
struct RealtimePump {
  engine::Subscription service;
  engine::Subscription flush;
  engine::Subscription background;
};

// The owned items follow every inventory load, in the match as in the
// launcher: the stored skin and knife choices are owned-checked against them.
// It is the one place that rebuilds them on a load: it subscribes before the
// first scene is loaded, and handlers run in subscription order, so the
// screens that redraw on the same message see the new list.
struct OwnedItemsFollowInventory {
  engine::Subscription loaded;
};

bool HasFamily(const engine::ContentRegistry& registry, std::string_view name) {
  for (const auto& family : registry.Families()) {
    if (family.name == name) return true;
  }
  return false;
}

// Programs may have registered some families at start already.
void RegisterGameContentFamilies() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto& registry = engine::ContentRegistry::Default();
  if (!HasFamily(registry, "audio")) engine::RegisterAudioContent();
  if (!HasFamily(registry, "modes")) RegisterMatchContentLoader(registry);
  if (!HasFamily(registry, "items")) RegisterItemsContentLoader(registry);
  if (!HasFamily(registry, "mode_assets")) RegisterModeAssetsLoader(registry);
  if (!HasFamily(registry, "lobby")) RegisterLobbyContentLoader(registry);
  if (!HasFamily(registry, "links")) RegisterExternalPagesLoader(registry);
  if (!HasFamily(registry, "ads")) RegisterAdvertSettingsLoader(registry);
}

}  // namespace

const std::vector<std::string>& AcceptedClientVersions() {
  static const std::vector<std::string> versions{"1.5"};
  return versions;
}

std::string RealtimeVersionString() { return "v" + AcceptedClientVersions().back(); }

std::shared_ptr<const engine::LoadedContent> LoadGameContent(const std::filesystem::path& contentRoot) {
  RegisterGameContentFamilies();
  return std::make_shared<const engine::LoadedContent>(engine::LoadAllContent(contentRoot));
}

namespace {

// Avatar addresses are typed by players: every download goes through the
// fetcher's checks, off the main thread unless the source is in this process.
void AttachAvatarFetcher(engine::Device& device, std::shared_ptr<backend::ImageSource> embedded) {
  auto queue = device.sharedWorkQueue();
  auto post = [queue](std::function<void()> work) { queue->Post(std::move(work)); };
  if (embedded) {
    device.Set<backend::AvatarFetcher>(std::make_unique<backend::InlineAvatarFetcher>(std::move(embedded), post));
  } else {
    device.Set<backend::AvatarFetcher>(
        std::make_unique<backend::PooledAvatarFetcher>(std::make_shared<backend::HttpImageSource>(), post));
  }
}

}  // namespace

void SetUpDevice(engine::Device& device, const engine::LoadedContent& content, const DeviceServices& services,
                 const MatchContent* match) {
  if (!services.realtimeTransport) {
    throw std::invalid_argument("device '" + device.name() + "': no way to reach the room service was given");
  }
  engine::Device::Scope scope(device);
  if (device.Find<MatchEventLog>() == nullptr) device.Emplace<MatchEventLog>();

  auto& client = device.Emplace<realtime::RealtimeClient>(services.realtimeTransport);
  auto& pump = device.Emplace<RealtimePump>();
  pump.service = device.AddSystem(engine::SystemPhase::BeforeUpdate,
                                  [&device, &client](float) { client.Service(device.clock().time()); });
  pump.flush = device.AddSystem(engine::SystemPhase::AfterLateUpdate, [&client](float) { client.Flush(); });
  pump.background = device.ApplicationPause.Subscribe([&client](bool paused) { client.SetInBackground(paused); });

  if (const auto clips = content.Find<engine::AudioClipCatalogue>(); clips && device.Find<SoundTable>() == nullptr) {
    SoundTable::Install(device, clips);
  }
  if (device.Find<engine::LocalizationStore>() == nullptr) {
    if (const auto locales = content.Find<engine::LocaleTable>()) engine::LocalizationStore::Install(device, locales);
  }

  if (services.backendTransport) {
    Backend::Attach(device, services.backendTransport, services.backendOptions);
    AttachAvatarFetcher(device, services.embeddedImages);
    device.Set<MatchBackend>(std::make_unique<BackendMatchReports>(device));
    RealtimeSession::Install(device, services.appVersion.empty() ? RealtimeVersionString() : services.appVersion);
    // Message times follow the same wall clock as the backend session.
    if (services.backendOptions.clock) MessengerCalendar::Of(device).SetNow(services.backendOptions.clock());
    MessengerDelivery::Install(device);
  } else if (!services.appVersion.empty()) {
    client.SetAppVersion(services.appVersion);
  }

  // The item catalogue is shared; which items this phone's player owns is its own.
  if (const auto catalogue = content.Find<ItemCatalogue>(); catalogue && device.Find<ItemsDatabase>() == nullptr) {
    auto& database = device.Emplace<ItemsDatabase>(catalogue);
    device.Emplace<OwnedItemsFollowInventory>().loaded =
        device.messages().Subscribe("OnCompleteLoadInventory", [&database] { database.LoadMyItems(); });
  }

  InstallLobbyContent(device, content.Find<LobbyContent>());
  InstallExternalPages(device, content.Find<ExternalPages>());
  InstallAdvertSettings(device, content.Find<AdvertSettings>());
  RegisterGameModes(device, content.Find<ModeAssets>());
  device.Set<MatchSubControllers>(std::make_unique<MatchInterface>(device));
  RegisterStatusPanels(device);
  RegisterCombat(device);
  InstallMatch(device, match != nullptr ? *match : content.Get<MatchContent>(), content.Find<engine::MapCatalogue>(),
               content.Find<engine::LocaleTable>());
  RegisterHudFrame(device);
  RegisterLauncherScene(device.scenes());
  device.LoadScene(std::string(kLauncherScene));
}

}  // namespace tavro::game
