#pragma once

#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

// Brings the schema to the newest version. Each version is applied once, in
// its own transaction, and recorded in schema_migrations; several nodes
// starting at once are safe (the version row is claimed first).
void ApplyMigrations(Database& db);

// The newest schema version this build knows.
int LatestSchemaVersion();

}  // namespace tavro::backendsvc
