/*
 * Holds undelivered play records in one SQLite table, from which a sender reads a batch with
 * Oldest, delivers it and then passes the same entries to Remove. Until that last call the rows
 * stay, so a batch whose delivery failed is simply read again. All calls share one connection
 * opened without SQLite's own locking, so mutex_ is what keeps threads apart. A failing statement
 * surfaces as std::runtime_error carrying the outbox location.
 */
#include "services/roomd/play_outbox.h"

#include <sqlite3.h>

#include <stdexcept>

namespace tavro::roomd {
namespace {

// A prepared statement that finalizes itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql, const std::string& location) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
      throw std::runtime_error("play outbox " + location + ": " + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

PlayOutbox::PlayOutbox(const std::filesystem::path& file) : location_(file.string()) {
  if (sqlite3_open_v2(location_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite normally hands back a handle even when opening fails: it holds the error text and
    // still has to be closed. It is null only when there was no memory for it.
    const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open the play outbox " + location_ + ": " + reason);
  }
  // The destructor does not run for a constructor that throws, so the handle is closed here by
  // hand.
  try {
    sqlite3_busy_timeout(db_, 5000);
    // WAL with normal syncing: a commit survives a crash of the service, and
    // adding a record does not wait for the disk on the service loop.
    Execute("PRAGMA journal_mode=WAL");
    Execute("PRAGMA synchronous=NORMAL");
    // AUTOINCREMENT never reuses a seq, even after the newest row is deleted, so ordering by seq
    // stays insertion order.
    Execute(
        "CREATE TABLE IF NOT EXISTS play_records ("
        "seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, body TEXT NOT NULL)");
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
}

// SQLite's own name for a database that lives in memory only.
std::shared_ptr<PlayOutbox> PlayOutbox::InMemory() { return std::make_shared<PlayOutbox>(":memory:"); }

PlayOutbox::~PlayOutbox() { sqlite3_close(db_); }

// Takes no lock: Remove calls it with mutex_ already held, and locking that mutex again would
// deadlock.
void PlayOutbox::Execute(const char* sql) const {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string reason = error != nullptr ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw std::runtime_error("play outbox " + location_ + ": " + reason);
  }
}

void PlayOutbox::Add(const PlayRecord& record) {
  const std::string json = PlayRecordJson(record);
  std::lock_guard lock(mutex_);
  // A record whose id is already stored is skipped and the step still ends in SQLITE_DONE, so
  // adding it twice is harmless.
  Statement insert(db_, "INSERT OR IGNORE INTO play_records (id, body) VALUES (?, ?)", location_);
  sqlite3_bind_text(insert.get(), 1, record.id.c_str(), static_cast<int>(record.id.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(insert.get(), 2, json.c_str(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(insert.get()) != SQLITE_DONE) {
    throw std::runtime_error("play outbox " + location_ + ": " + sqlite3_errmsg(db_));
  }
}

std::vector<PlayOutbox::Entry> PlayOutbox::Oldest(std::size_t limit) const {
  std::lock_guard lock(mutex_);
  // Declared after the lock, so the statement is finalized before the mutex is released.
  Statement select(db_, "SELECT id, body FROM play_records ORDER BY seq LIMIT ?", location_);
  sqlite3_bind_int64(select.get(), 1, static_cast<sqlite3_int64>(limit));
  std::vector<Entry> entries;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
    // The column pointers last only until the next step, so the entry's strings copy the text at
    // once.
    entries.push_back(Entry{reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0)),
                            reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1))});
  }
  // The loop also ends on an error; throwing then keeps a partial batch from passing for a
  // complete one.
  if (step != SQLITE_DONE) throw std::runtime_error("play outbox " + location_ + ": " + sqlite3_errmsg(db_));
  return entries;
}

void PlayOutbox::Remove(const std::vector<Entry>& delivered) {
  std::lock_guard lock(mutex_);
  // One transaction for the batch: either all the deletes take effect or none do. An id no longer
  // in the table deletes nothing and is no error.
  Execute("BEGIN");
  try {
    Statement remove(db_, "DELETE FROM play_records WHERE id = ?", location_);
    for (const auto& entry : delivered) {
      sqlite3_bind_text(remove.get(), 1, entry.id.c_str(), static_cast<int>(entry.id.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(remove.get()) != SQLITE_DONE) {
        throw std::runtime_error("play outbox " + location_ + ": " + sqlite3_errmsg(db_));
      }
      // A stepped statement refuses new bindings until it is reset.
      sqlite3_reset(remove.get());
    }
    Execute("COMMIT");
  } catch (...) {
    // Calls SQLite directly because Execute could throw here and hide the original error.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::size_t PlayOutbox::Size() const {
  std::lock_guard lock(mutex_);
  Statement count(db_, "SELECT COUNT(*) FROM play_records", location_);
  if (sqlite3_step(count.get()) != SQLITE_ROW) {
    throw std::runtime_error("play outbox " + location_ + ": " + sqlite3_errmsg(db_));
  }
  return static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0));
}

}  // namespace tavro::roomd
