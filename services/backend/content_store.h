#pragma once

#include <memory>

#include "services/backend/server_content.h"
#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

// Replaces the stored server content (documents and title data) in one
// transaction. Player data is never touched.
void StoreContent(Database& db, const ContentDocuments& documents, std::int64_t now);
// The content last stored; empty content when the database was never seeded.
std::shared_ptr<const ServerContent> LoadStoredContent(Database& db);

}  // namespace tavro::backendsvc
