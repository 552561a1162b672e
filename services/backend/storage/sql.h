#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tavro::backendsvc {

enum class SqlEngine { SQLite, PostgreSQL };

struct PlainPurchase;
struct PlainPurchaseResult;

// Statement parameters are always bound, never spliced into the SQL text.
// Placeholders are written $1, $2, ... for both engines.
using SqlParam = std::variant<std::nullptr_t, std::int64_t, std::string>;
using SqlParams = std::vector<SqlParam>;

class SqlRow {
 public:
  explicit SqlRow(std::vector<std::optional<std::string>> cells) : cells_(std::move(cells)) {}
  std::size_t size() const { return cells_.size(); }
  bool IsNull(std::size_t column) const;
  const std::string& Text(std::size_t column) const;  // throws on NULL
  std::optional<std::string> OptionalText(std::size_t column) const;
  std::int64_t Int(std::size_t column) const;  // throws on NULL or non-integer text
  std::optional<std::int64_t> OptionalInt(std::size_t column) const;

 private:
  std::vector<std::optional<std::string>> cells_;
};

using SqlRows = std::vector<SqlRow>;

class SqlTransaction {
 public:
  virtual ~SqlTransaction() = default;
  virtual SqlEngine engine() const = 0;
  virtual SqlRows Query(std::string_view sql, const SqlParams& params = {}) = 0;
  // Returns the number of rows the statement changed.
  virtual std::int64_t Execute(std::string_view sql, const SqlParams& params = {}) = 0;
};

// Thrown by an engine when a transaction lost a race with another one
// (lock timeout, serialization failure, deadlock, unique key taken meanwhile);
// the transaction is rolled back and run again from the start.
class TransientConflict : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TxMode {
  ReadOnly,
  ReadWrite,
  // Exactly one statement (a read, or a write that is whole by itself), which
  // is a transaction of its own: PostgreSQL then runs it without BEGIN and
  // COMMIT round trips.
  SingleStatement,
};

class Database {
 public:
  virtual ~Database() = default;
  virtual SqlEngine engine() const = 0;
  // Runs `body` inside one transaction and commits when it returns normally;
  // any exception rolls everything back. On a TransientConflict the body is
  // run again (a bounded number of times), so it must not have effects
  // outside the database, and it must not start a transaction of its own.
  void RunTransaction(TxMode mode, const std::function<void(SqlTransaction&)>& body);

  // The most frequent balance change, in each engine's fastest form (see
  // storage/plain_purchase.h): the session check, the earlier answer to the
  // same requestId, the guarded debit with its ledger row, the grant and the
  // stored answer, all in one transaction. Retried like RunTransaction.
  virtual PlainPurchaseResult PurchasePlainItem(const PlainPurchase& purchase) = 0;

 protected:
  virtual void RunOnce(TxMode mode, const std::function<void(SqlTransaction&)>& body) = 0;
};

template <class Body>
auto RunTx(Database& db, TxMode mode, Body&& body) -> std::invoke_result_t<Body&, SqlTransaction&> {
  using Result = std::invoke_result_t<Body&, SqlTransaction&>;
  if constexpr (std::is_void_v<Result>) {
    db.RunTransaction(mode, [&](SqlTransaction& tx) { body(tx); });
  } else {
    std::optional<Result> result;
    db.RunTransaction(mode, [&](SqlTransaction& tx) { result.emplace(body(tx)); });
    return std::move(*result);
  }
}

template <class Body>
auto ReadTx(Database& db, Body&& body) {
  return RunTx(db, TxMode::ReadOnly, std::forward<Body>(body));
}
template <class Body>
auto WriteTx(Database& db, Body&& body) {
  return RunTx(db, TxMode::ReadWrite, std::forward<Body>(body));
}

// The few places where the two engines' SQL differs.
// The row lock for rows a request reads and then changes, where the engine
// locks selected rows (SQLite serialises writers): " FOR NO KEY UPDATE", which
// excludes every other such lock but not the share lock a foreign key check
// takes on the row it points at, so a request that locks a player and one
// that inserts a row naming that player cannot deadlock each other.
std::string_view LockRowsClause(SqlEngine engine);

}  // namespace tavro::backendsvc
