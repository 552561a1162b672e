/*
 * Picks the database engine from the prefix of a URL and constructs it, and masks the password
 * part of a URL for messages. OpenDatabase passes an unrecognised URL through RedactDatabaseUrl
 * before quoting it in the exception.
 */
#include "services/backend/storage/open_database.h"

#include <stdexcept>

#include "services/backend/storage/postgres_database.h"
#include "services/backend/storage/sqlite_database.h"

namespace tavro::backendsvc {

std::unique_ptr<Database> OpenDatabase(std::string_view url) {
  if (url.starts_with("sqlite:")) {
    std::string_view path = url.substr(7);
    if (path.empty()) throw std::invalid_argument("database URL sqlite: has no file path");
    return std::make_unique<SqliteDatabase>(std::filesystem::path(std::string(path)));
  }
  if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
    return std::make_unique<PostgresDatabase>(std::string(url));
  }
  throw std::invalid_argument("database URL must start with sqlite: or postgresql:// (got \"" + RedactDatabaseUrl(url) +
                              "\")");
}

std::string RedactDatabaseUrl(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  auto authorityStart = scheme + 3;
  auto at = url.find('@', authorityStart);
  auto slash = url.find('/', authorityStart);
  // An @ after the first slash belongs to the path, not to the user part, so nothing is masked.
  if (at == std::string_view::npos || (slash != std::string_view::npos && slash < at)) return std::string(url);
  auto colon = url.find(':', authorityStart);
  // A colon after the @ introduces the port: "u@h:5432" stays as it is, while "u:p@h" becomes
  // "u:***@h".
  if (colon == std::string_view::npos || colon > at) return std::string(url);
  return std::string(url.substr(0, colon + 1)) + "***" + std::string(url.substr(at));
}

}  // namespace tavro::backendsvc
