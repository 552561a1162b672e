/*
 * Runs the backend and the room service inside the process on one manual clock. The constructor
 * starts the backend first, because the room service checks tickets with its public key and the
 * play reporter delivers to it. During the run the room service records play into the outbox and
 * the reporter carries it to the backend. Advance drives all of this and needs run time in
 * seconds, counted from the start and not as a step.
 */
#include "apps/tavro/sim/embedded_services.h"

#include <cmath>
#include <system_error>

#include <spdlog/spdlog.h>

#include "apps/tavro/sim/in_process_backend_transport.h"
#include "apps/tavro/sim/in_process_play_delivery.h"
#include "services/backend/admin.h"
#include "services/backend/backend_service.h"
#include "services/backend/clock.h"
#include "services/backend/embedded_backend.h"
#include "services/roomd/play_outbox.h"
#include "services/roomd/play_reporter.h"

namespace tavro::sim {
namespace {

// The address the embedded backend's avatars are published under; only the
// run's own devices download from it, inside the process.
constexpr const char* kEmbeddedBackendUrl = "http://backend.embedded";

backendsvc::BackendSettings SimBackendSettings() {
  backendsvc::BackendSettings settings;
  // The database is a throwaway file that only this run's devices reach, so
  // the cheapest argon2id libsodium allows keeps sign-ups quick, and the rate
  // limit (every in-process request comes from the same address) is off.
  settings.hashCost.memoryBytes = 8192;
  settings.hashCost.passes = 1;
  settings.hashQueue = 256;
  settings.rateLimitPerSecond = 0;
  return settings;
}

}  // namespace

EmbeddedServices::EmbeddedServices(EmbeddedServicesOptions options)
    : options_(std::move(options)), clock_(std::make_shared<backendsvc::ManualClock>(kStartUnixMillis)) {
  // SQLite creates a missing database file but not its directory, so the directory has to exist
  // before the backend starts.
  std::filesystem::create_directories(options_.workDirectory);
  backendsvc::EmbeddedBackendOptions backend;
  backend.databaseFile = options_.workDirectory / "backend.sqlite";
  backend.contentDir = options_.serverContent;
  backend.settings = SimBackendSettings();
  // The same key goes into the backend's settings and into the play delivery below; with two
  // different keys the backend could not match the deliveries.
  const std::string serviceKey = NewServiceKey();
  backend.settings.serviceKey = serviceKey;
  backend.clock = clock_;
  backend.settings.publicUrl = kEmbeddedBackendUrl;
  const EmbeddedBackendSettings& caps = options_.backend;
  // The test is whether a cap is set, not its value, so a cap of 0 is passed on as 0.
  if (caps.advertRewardsPerHour) backend.settings.advertRewardsPerHour = *caps.advertRewardsPerHour;
  if (caps.advertRewardsPerDay) backend.settings.advertRewardsPerDay = *caps.advertRewardsPerDay;
  if (caps.advertMinGapSeconds) backend.settings.advertMinGapSeconds = *caps.advertMinGapSeconds;
  // The settings are handed over here, so everything the backend should start with has to be
  // filled in above.
  backend_ = backendsvc::StartEmbeddedBackend(backend);
  backendTransport_ = std::make_shared<InProcessBackendTransport>(backend_);
  imageSource_ = std::make_shared<InProcessImageSource>(backend_, kEmbeddedBackendUrl);
  outbox_ = roomd::PlayOutbox::InMemory();
  roomd::PlayReporterSettings reporting;
  reporting.source = "embedded";
  // The reporter is given the outbox by reference and the room service shares the same one below;
  // that is the link between them.
  reporter_ = std::make_unique<roomd::PlayReporter>(*outbox_, InProcessPlayDelivery(backend_, serviceKey), reporting);

  roomd::RoomServiceSettings room;
  room.verifyTickets = true;
  room.ticketKey = backend_->publicKey();
  // The lambdas hold the clock by shared pointer, so it lives as long as they do, and tickets are
  // judged by the same time the backend reads.
  room.unixNow = [clock = clock_] { return clock->NowSeconds(); };
  room.unixMillis = [clock = clock_] { return clock->NowMillis(); };
  room.playRecords = outbox_;
  rooms_ = std::make_unique<SimRoomService>(options_.seed, options_.link, std::move(room));
}

EmbeddedServices::~EmbeddedServices() {
  // The room service, which records into the outbox, goes before the reporter that empties it, and
  // both go before this object lets go of the backend.
  rooms_.reset();
  reporter_.reset();
  backendTransport_.reset();
  backend_.reset();
  std::error_code ignored;
  // The error code overload reports a failed removal without throwing, which would end the process
  // from a destructor.
  std::filesystem::remove_all(options_.workDirectory, ignored);
}

realtime::RealtimeClient::TransportFactory EmbeddedServices::RealtimeTransport(
    const std::string& device, const std::optional<protocol::LinkConditions>& link) {
  return rooms_->AddClient(device, link);
}

void EmbeddedServices::GrantItem(const std::string& playerId, const std::string& itemId) {
  // The local keeps the content alive while the call below uses a reference to it.
  const auto content = backend_->content();
  backendsvc::AdminGrantItem(backend_->database(), *content, playerId, itemId, "scenario grant", clock_->NowSeconds());
}

void EmbeddedServices::GrantCurrency(const std::string& playerId, const std::string& currency, int amount) {
  const auto content = backend_->content();
  backendsvc::AdminGrant(backend_->database(), *content, playerId, currency, amount, "scenario grant",
                         clock_->NowSeconds());
}

backend::BackendClient::Clock EmbeddedServices::WallClock() const {
  return [clock = clock_] { return clock->NowSeconds(); };
}

void EmbeddedServices::Advance(double now) {
  // The target is computed from the start of the run, so rounding does not add up: frames at 1/60,
  // 2/60 and 3/60 s land on 17, 33 and 50 ms.
  const auto target = kStartUnixMillis + static_cast<std::int64_t>(std::llround(now * 1000.0));
  const auto delta = target - clock_->NowMillis();
  // A repeated or earlier time leaves the clock where it is; it does not run backwards. It moves
  // before the rooms do, so they work with the new time.
  if (delta > 0) clock_->AdvanceMillis(delta);
  rooms_->Advance(now);
  // What the room service recorded up to now reaches the backend in the same
  // frame, before any device steps and reports.
  reporter_->Poll(now);
}

bool EmbeddedServices::Sever(const std::string& device) { return rooms_->Sever(device); }

}  // namespace tavro::sim
