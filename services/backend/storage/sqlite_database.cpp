/*
 * Runs SQL on one SQLite file through pooled connections and puts this process's write
 * transactions under shared commits. RunOnce sends ReadWrite bodies to Impl::Write, where one
 * waiting thread becomes leader, runs the front of the queue through RunBatch and wakes the
 * others; the other modes run on the calling thread with a connection of their own. Both paths
 * reach SQLite through Connection::Run, which turns busy and key-taken codes into
 * TransientConflict so that RunTransaction tries again. poolMutex guards the idle connections,
 * queueMutex the queue and its flags; neither is held while a body runs.
 */
#include "services/backend/storage/sqlite_database.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#include "services/backend/storage/plain_purchase.h"

namespace tavro::backendsvc {

namespace {

// $1 → ?1: SQLite reads "?NNN" as the parameter with that index.
std::string TranslatePlaceholders(std::string_view sql) {
  // The number keeps its meaning, so "$2" becomes "?2" and may occur several times in a statement.
  // A dollar sign in the SQL may serve only as a placeholder mark.
  std::string out(sql);
  for (char& c : out) {
    if (c == '$') c = '?';
  }
  return out;
}

// Extended codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
// 0xff gives 5, SQLITE_BUSY.
bool IsBusy(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Needs the extended code, because the primary SQLITE_CONSTRAINT also covers foreign key, NOT NULL
// and CHECK failures, which are not retried.
bool IsKeyTaken(int extended) {
  return extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY;
}

// One database handle with its prepared statements. NOMUTEX leaves out SQLite's own locking of the
// handle, so one thread at a time may use it; taking it out of the idle pool gives that exclusive
// use.
class Connection {
 public:
  explicit Connection(const std::filesystem::path& file) {
    int rc =
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // A failed open usually still yields a handle, which holds the message and has to be closed.
      std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      throw std::runtime_error("cannot open SQLite database " + file.string() + ": " + message);
    }
    // Without extended codes a duplicate key would come back as plain SQLITE_CONSTRAINT and
    // IsKeyTaken could not match it.
    sqlite3_extended_result_codes(db_, 1);
    // Waits up to 10 seconds for a lock before SQLite reports busy.
    sqlite3_busy_timeout(db_, 10000);
    ExecPlain("PRAGMA journal_mode=WAL");
    ExecPlain("PRAGMA synchronous=FULL");
    ExecPlain("PRAGMA foreign_keys=ON");
  }
  ~Connection() {
    // Finalized first, since sqlite3_close refuses to close a handle that still has statements.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void ExecPlain(const char* sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
      std::string message = error ? error : sqlite3_errstr(rc);
      sqlite3_free(error);
      Fail(rc, std::string(sql) + ": " + message);
    }
  }

  // BEGIN, COMMIT, SAVEPOINT …: prepared once per connection like any statement.
  void Control(const char* sql) { Run(sql, {}, nullptr); }

  [[noreturn]] void Fail(int rc, const std::string& message) {
    if (IsBusy(rc)) throw TransientConflict("SQLite busy: " + message);
    if (IsKeyTaken(rc)) throw TransientConflict("SQLite key taken: " + message);
    throw std::runtime_error("SQLite: " + message);
  }

  // Cached under the untranslated text and owned by statements_ until the connection closes.
  // Nothing is evicted, so each distinct text stays; values belong in the parameters.
  sqlite3_stmt* Prepare(std::string_view sql) {
    std::string key(sql);
    auto it = statements_.find(key);
    if (it != statements_.end()) return it->second;
    std::string translated = TranslatePlaceholders(sql);
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, translated.c_str(), static_cast<int>(translated.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) Fail(rc, std::string(sqlite3_errmsg(db_)) + " in: " + key);
    statements_.emplace(std::move(key), stmt);
    return stmt;
  }

  SqlRows Run(std::string_view sql, const SqlParams& params, std::int64_t* changes) {
    sqlite3_stmt* stmt = Prepare(sql);
    sqlite3_reset(stmt);
    // Reset alone keeps old bindings, so a parameter not supplied this time would carry the value
    // of an earlier run instead of NULL.
    sqlite3_clear_bindings(stmt);
    for (std::size_t i = 0; i < params.size(); ++i) {
      int index = static_cast<int>(i + 1);
      int rc = std::visit(
          [&](const auto& value) -> int {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
              return sqlite3_bind_null(stmt, index);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
              return sqlite3_bind_int64(stmt, index, value);
            } else {
              // SQLITE_TRANSIENT makes SQLite copy the text: the binding stays in the cached
              // statement after params is gone.
              return sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
            }
          },
          params[i]);
      if (rc != SQLITE_OK) Fail(rc, "binding parameter " + std::to_string(index) + " of: " + std::string(sql));
    }
    SqlRows rows;
    int columns = sqlite3_column_count(stmt);
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        // Taken before the reset, as later calls on the handle may replace the message. The reset
        // keeps the cached statement from staying active once Fail throws.
        std::string message = sqlite3_errmsg(db_);
        sqlite3_reset(stmt);
        Fail(rc, message + " in: " + std::string(sql));
      }
      std::vector<std::optional<std::string>> cells;
      cells.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
          cells.emplace_back(std::nullopt);
        } else {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          // The length is asked for after sqlite3_column_text, which may convert the value: an
          // integer 42 becomes "42" with 2 bytes.
          cells.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
        }
      }
      rows.emplace_back(std::move(cells));
    }
    if (changes) *changes = sqlite3_changes64(db_);
    sqlite3_reset(stmt);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

class SqliteTransaction final : public SqlTransaction {
 public:
  explicit SqliteTransaction(Connection& connection) : connection_(connection) {}
  SqlEngine engine() const override { return SqlEngine::SQLite; }
  SqlRows Query(std::string_view sql, const SqlParams& params) override {
    return connection_.Run(sql, params, nullptr);
  }
  std::int64_t Execute(std::string_view sql, const SqlParams& params) override {
    std::int64_t changes = 0;
    connection_.Run(sql, params, &changes);
    return changes;
  }

 private:
  Connection& connection_;
};

}  // namespace

struct SqliteDatabase::Impl {
  // One write transaction waiting for the leader to run it.
  struct PendingWrite {
    // Points at the caller's body, and the entry itself sits on the caller's stack; both stay
    // valid because Write does not return before done is set.
    const std::function<void(SqlTransaction&)>* body = nullptr;
    std::exception_ptr error;
    bool done = false;
  };
  static constexpr std::size_t kMaxBatch = 128;

  std::filesystem::path file;
  std::mutex poolMutex;
  std::vector<std::unique_ptr<Connection>> idle;
  std::mutex queueMutex;
  std::condition_variable queueChanged;
  std::deque<PendingWrite*> queue;
  bool leaderActive = false;

  // With no idle connection a new one is opened outside the lock, so the pool follows the peak of
  // simultaneous use and a slow open holds up nobody else.
  std::unique_ptr<Connection> Acquire() {
    {
      std::lock_guard lock(poolMutex);
      if (!idle.empty()) {
        auto connection = std::move(idle.back());
        idle.pop_back();
        return connection;
      }
    }
    return std::make_unique<Connection>(file);
  }
  void Release(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(poolMutex);
    idle.push_back(std::move(connection));
  }

  // Group commit: the writes queued at this moment run back to back inside
  // one transaction, each in its own savepoint so that a failing one is
  // undone alone, and share one COMMIT (one fsync). Each caller learns its
  // outcome only after that COMMIT, so an answer is never sent for a write
  // that is not durable.
  void RunBatch(const std::vector<PendingWrite*>& batch) {
    std::unique_ptr<Connection> connection;
    auto failAll = [&](std::exception_ptr error) {
      for (PendingWrite* write : batch) write->error = error;
    };
    try {
      connection = Acquire();
      // IMMEDIATE takes the write lock before any body runs; a deferred BEGIN could find the file
      // busy midway, when a body first writes.
      connection->Control("BEGIN IMMEDIATE");
    } catch (...) {
      failAll(std::current_exception());
      if (connection) Release(std::move(connection));
      return;
    }
    try {
      for (PendingWrite* write : batch) {
        connection->Control("SAVEPOINT request");
        try {
          SqliteTransaction tx(*connection);
          (*write->body)(tx);
        } catch (...) {
          write->error = std::current_exception();
          // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE follows on
          // both paths. If either command fails, the outer handler fails the whole batch.
          connection->Control("ROLLBACK TO request");
        }
        connection->Control("RELEASE request");
      }
      connection->Control("COMMIT");
    } catch (...) {
      // The shared transaction itself failed: nothing of the batch is kept.
      failAll(std::current_exception());
      try {
        connection->Control("ROLLBACK");
      } catch (...) {
        return;  // unknown state: the connection is dropped, not pooled
      }
    }
    Release(std::move(connection));
  }

  // Queues the body, then waits or leads until it is done. With 200 writes queued, a leader takes
  // the first 128 and a woken waiter leads the next batch. A leader whose own entry was not among
  // those taken goes round again.
  void Write(const std::function<void(SqlTransaction&)>& body) {
    PendingWrite mine;
    mine.body = &body;
    std::unique_lock lock(queueMutex);
    queue.push_back(&mine);
    while (!mine.done) {
      if (leaderActive) {
        queueChanged.wait(lock);
        continue;
      }
      leaderActive = true;
      std::vector<PendingWrite*> batch;
      while (!queue.empty() && batch.size() < kMaxBatch) {
        batch.push_back(queue.front());
        queue.pop_front();
      }
      // Unlocked while the batch runs, so that new writers can queue up for the next one.
      lock.unlock();
      RunBatch(batch);
      lock.lock();
      // Done under the lock: a waiter that sees done returns and its entry ceases to exist, so the
      // leader must not touch the batch after unlocking.
      for (PendingWrite* write : batch) write->done = true;
      leaderActive = false;
      queueChanged.notify_all();
    }
    lock.unlock();
    if (mine.error) std::rethrow_exception(mine.error);
  }
};

SqliteDatabase::SqliteDatabase(std::filesystem::path file) : impl_(std::make_unique<Impl>()) {
  // SQLite's allocation statistics take a global mutex on every allocation;
  // nothing here reads them. Only possible before SQLite initialises, so a
  // refusal (it was already in use) is harmless.
  static const int memoryStatusOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)memoryStatusOff;
  impl_->file = std::move(file);
  impl_->Release(impl_->Acquire());  // opens the file now so a bad path fails at start
}

SqliteDatabase::~SqliteDatabase() = default;

// Takes the same queue as other ReadWrite bodies, so purchases share commits with them and are
// retried alike.
PlainPurchaseResult SqliteDatabase::PurchasePlainItem(const PlainPurchase& purchase) {
  return RunTx(*this, TxMode::ReadWrite,
               [&](SqlTransaction& tx) { return PurchasePlainItemAfterGuardedDebit(tx, purchase); });
}

void SqliteDatabase::RunOnce(TxMode mode, const std::function<void(SqlTransaction&)>& body) {
  if (mode == TxMode::ReadWrite) {
    impl_->Write(body);
    return;
  }
  std::unique_ptr<Connection> connection = impl_->Acquire();
  if (mode == TxMode::SingleStatement) {
    try {
      SqliteTransaction tx(*connection);
      body(tx);  // one statement outside BEGIN is a transaction of its own
    } catch (...) {
      impl_->Release(std::move(connection));
      throw;
    }
    impl_->Release(std::move(connection));
    return;
  }
  try {
    // A plain BEGIN takes no lock yet; the first read fixes the snapshot that the body's later
    // reads see.
    connection->Control("BEGIN");
  } catch (...) {
    impl_->Release(std::move(connection));
    throw;
  }
  try {
    SqliteTransaction tx(*connection);
    body(tx);
    connection->Control("COMMIT");
  } catch (...) {
    bool rolledBack = true;
    try {
      connection->Control("ROLLBACK");
    } catch (...) {
      rolledBack = false;  // unknown state: the connection is dropped, not pooled
    }
    if (rolledBack) impl_->Release(std::move(connection));
    throw;
  }
  impl_->Release(std::move(connection));
}

}  // namespace tavro::backendsvc
