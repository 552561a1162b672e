#pragma once

#include <memory>
#include <string>

#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

// PostgreSQL (or a PostgreSQL-compatible cluster) through libpqxx. Transactions
// run at the server's default isolation with its default durable commit; rows
// that a request reads and then changes are locked with FOR NO KEY UPDATE, and
// serialization failures, deadlocks and unique-key races are retried.
class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(std::string url);
  ~PostgresDatabase() override;
  SqlEngine engine() const override { return SqlEngine::PostgreSQL; }
  PlainPurchaseResult PurchasePlainItem(const PlainPurchase& purchase) override;

 protected:
  void RunOnce(TxMode mode, const std::function<void(SqlTransaction&)>& body) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::backendsvc
