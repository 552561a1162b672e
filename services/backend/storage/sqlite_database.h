#pragma once

#include <filesystem>
#include <memory>

#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

// The embedded engine: one SQLite file in WAL mode with synchronous=FULL, so a
// committed transaction survives a crash. Readers run in parallel on pooled
// connections. Writers of this process are group-committed: the write
// transactions waiting at a moment run one after another, each in its own
// savepoint, under one COMMIT; a caller returns only once its write is durable.
// Writers of other processes (the admin tool) are waited for on the file lock.
// A transaction body must not start another transaction.
class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(std::filesystem::path file);
  ~SqliteDatabase() override;
  SqlEngine engine() const override { return SqlEngine::SQLite; }
  PlainPurchaseResult PurchasePlainItem(const PlainPurchase& purchase) override;

 protected:
  void RunOnce(TxMode mode, const std::function<void(SqlTransaction&)>& body) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::backendsvc
