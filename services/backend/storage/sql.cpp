/*
 * Reads typed values out of text result cells and reruns transactions that lose a race.
 * RunTransaction hands the body to the engine's RunOnce, which commits or throws; a
 * TransientConflict leads to another run, while other exceptions go straight to the caller. Column
 * indexes are checked, so one out of range throws.
 */
#include "services/backend/storage/sql.h"

#include <charconv>
#include <chrono>
#include <thread>

#include <spdlog/spdlog.h>

#include "services/backend/log_text.h"

namespace tavro::backendsvc {

bool SqlRow::IsNull(std::size_t column) const { return !cells_.at(column).has_value(); }

const std::string& SqlRow::Text(std::size_t column) const {
  const auto& cell = cells_.at(column);
  if (!cell) throw std::runtime_error("column " + std::to_string(column) + " is NULL");
  return *cell;
}

std::optional<std::string> SqlRow::OptionalText(std::size_t column) const { return cells_.at(column); }

std::int64_t SqlRow::Int(std::size_t column) const {
  const std::string& text = Text(column);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing text: from_chars alone accepts "12x" as 12. A number beyond 64
  // bits is reported through error.
  if (error != std::errc() || end != text.data() + text.size()) {
    throw std::runtime_error("column " + std::to_string(column) + " is not an integer: " + text);
  }
  return value;
}

std::optional<std::int64_t> SqlRow::OptionalInt(std::size_t column) const {
  if (IsNull(column)) return std::nullopt;
  return Int(column);
}

void Database::RunTransaction(TxMode mode, const std::function<void(SqlTransaction&)>& body) {
  constexpr int kAttempts = 8;
  for (int attempt = 1;; ++attempt) {
    try {
      RunOnce(mode, body);
      return;
    } catch (const TransientConflict& conflict) {
      if (attempt == kAttempts) {
        throw std::runtime_error(std::string("transaction kept conflicting: ") + conflict.what());
      }
      spdlog::debug("transaction conflict (attempt {}): {}", attempt, LogText(conflict.what()));
      // The pause is the attempt squared: 1, 4, 9 up to 49 ms, 140 ms in all before the eighth and
      // last attempt.
      std::this_thread::sleep_for(std::chrono::milliseconds(attempt * attempt));
    }
  }
}

std::string_view LockRowsClause(SqlEngine engine) {
  return engine == SqlEngine::PostgreSQL ? " FOR NO KEY UPDATE" : "";
}

}  // namespace tavro::backendsvc
