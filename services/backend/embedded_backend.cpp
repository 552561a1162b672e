/*
 * Builds a ready service in a fixed order: content is read and the keys are settled first, then
 * the service is created over a SQLite file and seeded before the caller gets it.
 */
#include "services/backend/embedded_backend.h"

#include "services/backend/server_content.h"
#include "services/backend/storage/sqlite_database.h"

namespace tavro::backendsvc {

std::unique_ptr<BackendService> StartEmbeddedBackend(const EmbeddedBackendOptions& options) {
  ContentDocuments documents = ReadContentDirectory(options.contentDir);
  protocol::TicketKeyPair keys =
      options.keySeed ? protocol::TicketKeyPairFromSeed(*options.keySeed) : protocol::GenerateTicketKeyPair();
  auto service = std::make_unique<BackendService>(std::make_unique<SqliteDatabase>(options.databaseFile), keys,
                                                  options.settings, options.clock);
  service->Seed(documents);
  return service;
}

}  // namespace tavro::backendsvc
