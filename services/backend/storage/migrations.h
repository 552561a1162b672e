#pragma once

#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

// The newest schema version this build knows.
int LatestSchemaVersion();

// Brings the schema to throughVersion (the newest by default). Each version is
// applied once, in its own transaction, and recorded in schema_migrations;
// several nodes starting at once are safe (the version row is claimed first).
void ApplyMigrations(Database& db, int throughVersion = LatestSchemaVersion());

}  // namespace tavro::backendsvc
