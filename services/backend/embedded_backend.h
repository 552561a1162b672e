#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "protocol/session_ticket.h"
#include "services/backend/backend_service.h"
#include "services/backend/settings.h"

namespace tavro::backendsvc {

// The backend inside the calling process (the embedded default and tests):
// a SQLite file, server content seeded from a directory, requests passed to
// BackendService::Handle directly without a socket.
struct EmbeddedBackendOptions {
  std::filesystem::path databaseFile;
  std::filesystem::path contentDir;  // content/server
  BackendSettings settings;
  std::optional<protocol::TicketSeed> keySeed;  // random key pair when none
  std::shared_ptr<const Clock> clock;
};

std::unique_ptr<BackendService> StartEmbeddedBackend(const EmbeddedBackendOptions& options);

}  // namespace tavro::backendsvc
