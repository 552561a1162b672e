#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

// "sqlite:PATH" or "postgresql://…" / "postgres://…".
std::unique_ptr<Database> OpenDatabase(std::string_view url);

// The URL with any password replaced by "***", for logs.
std::string RedactDatabaseUrl(std::string_view url);

}  // namespace tavro::backendsvc
