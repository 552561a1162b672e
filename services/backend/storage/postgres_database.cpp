/*
 * Runs transactions against PostgreSQL over a pool of connections and translates libpqxx errors
 * into the kinds callers act on. RunOnce takes a connection, opens the transaction type the mode
 * asks for, lets the body work through a PostgresTransaction, commits where the mode needs it, and
 * gives the connection back. Conflicts that another attempt may resolve leave as
 * TransientConflict; RunOnce itself makes one attempt. Prepared statements are remembered per
 * connection, so they stay usable as it passes through the pool.
 */
#include "services/backend/storage/postgres_database.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include <pqxx/pqxx>

#include "services/backend/storage/plain_purchase.h"

namespace tavro::backendsvc {

namespace {

// Serialization failure, deadlock and unique violation. The last counts as a conflict because
// another transaction may have inserted the key first, and a new attempt can then see that row and
// take another path.
bool IsRetryableState(const std::string& sqlstate) {
  return sqlstate == "40001" || sqlstate == "40P01" || sqlstate == "23505";
}

// A connection with the statements it has prepared (each SQL text is parsed
// and planned once per connection).
struct PgConnection {
  explicit PgConnection(const std::string& url) : connection(url) {}
  pqxx::connection connection;
  std::unordered_map<std::string, std::string> prepared;  // SQL → statement name
};

class PostgresTransaction final : public SqlTransaction {
 public:
  PostgresTransaction(pqxx::transaction_base& tx, PgConnection& connection) : tx_(tx), connection_(connection) {}
  SqlEngine engine() const override { return SqlEngine::PostgreSQL; }

  // Copies the result into rows of optional text, so that SQL NULL stays distinct from an empty
  // string.
  SqlRows Query(std::string_view sql, const SqlParams& params) override {
    pqxx::result result = Exec(sql, params);
    SqlRows rows;
    rows.reserve(result.size());
    for (const auto& row : result) {
      std::vector<std::optional<std::string>> cells;
      cells.reserve(row.size());
      for (const auto& field : row) {
        if (field.is_null()) {
          cells.emplace_back(std::nullopt);
        } else {
          cells.emplace_back(std::string(field.c_str(), field.size()));
        }
      }
      rows.emplace_back(std::move(cells));
    }
    return rows;
  }

  std::int64_t Execute(std::string_view sql, const SqlParams& params) override {
    return static_cast<std::int64_t>(Exec(sql, params).affected_rows());
  }

 private:
  pqxx::result Exec(std::string_view sql, const SqlParams& params) {
    // Sized up front because values points into these strings: growing the vector later could move
    // them and leave the pointers dangling. Text parameters are pointed at directly in params, and
    // a null parameter keeps the nullptr that is sent as NULL.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (const auto* number = std::get_if<std::int64_t>(&params[i])) {
        texts[i] = std::to_string(*number);
        values[i] = texts[i].c_str();
      } else if (const auto* text = std::get_if<std::string>(&params[i])) {
        values[i] = text->c_str();
      }
    }
    std::string text(sql);
    auto it = connection_.prepared.find(text);
    // Names follow the number of statements so far (s0, s1 and so on) and stay unique because
    // entries are never removed. Each distinct SQL text adds an entry, so values that vary belong
    // in params.
    if (it == connection_.prepared.end()) {
      std::string name = "s" + std::to_string(connection_.prepared.size());
      connection_.connection.prepare(name, text);
      it = connection_.prepared.emplace(std::move(text), std::move(name)).first;
    }
    return tx_.exec_prepared(it->second, pqxx::prepare::make_dynamic_params(values));
  }

  pqxx::transaction_base& tx_;
  PgConnection& connection_;
};

}  // namespace

struct PostgresDatabase::Impl {
  std::string url;
  std::mutex poolMutex;
  std::vector<std::unique_ptr<PgConnection>> idle;

  std::unique_ptr<PgConnection> Acquire() {
    {
      std::lock_guard lock(poolMutex);
      if (!idle.empty()) {
        auto connection = std::move(idle.back());
        idle.pop_back();
        return connection;
      }
    }
    // Connecting happens after the lock is released, so a slow server does not hold up threads
    // taking or returning pooled connections.
    try {
      return std::make_unique<PgConnection>(url);
    } catch (const pqxx::broken_connection& error) {
      throw std::runtime_error(std::string("cannot connect to PostgreSQL: ") + error.what());
    }
  }
  void Release(std::unique_ptr<PgConnection> connection) {
    if (!connection->connection.is_open()) return;
    std::lock_guard lock(poolMutex);
    idle.push_back(std::move(connection));
  }
};

PostgresDatabase::PostgresDatabase(std::string url) : impl_(std::make_unique<Impl>()) {
  impl_->url = std::move(url);
  impl_->Release(impl_->Acquire());  // a wrong URL or an unreachable server fails at start
}

PostgresDatabase::~PostgresDatabase() = default;

PlainPurchaseResult PostgresDatabase::PurchasePlainItem(const PlainPurchase& purchase) {
  return RunTx(*this, TxMode::SingleStatement,
               [&](SqlTransaction& tx) { return PurchasePlainItemInOneStatement(tx, purchase); });
}

void PostgresDatabase::RunOnce(TxMode mode, const std::function<void(SqlTransaction&)>& body) {
  std::unique_ptr<PgConnection> connection = impl_->Acquire();
  try {
    if (mode == TxMode::SingleStatement) {
      // Each statement commits by itself here, hence no commit call; a body that ran two could
      // leave the first one done when the second fails.
      pqxx::nontransaction tx(connection->connection);
      PostgresTransaction wrapper(tx, *connection);
      body(wrapper);
    } else if (mode == TxMode::ReadOnly) {
      pqxx::read_transaction tx(connection->connection);
      PostgresTransaction wrapper(tx, *connection);
      body(wrapper);
      tx.commit();
    } else {
      pqxx::work tx(connection->connection);
      PostgresTransaction wrapper(tx, *connection);
      body(wrapper);
      tx.commit();
    }
  } catch (const pqxx::serialization_failure& error) {
    // The transaction object was destroyed, and so rolled back, when the exception left the try
    // block; the connection is free for its next user.
    impl_->Release(std::move(connection));
    throw TransientConflict(error.what());
  } catch (const pqxx::deadlock_detected& error) {
    impl_->Release(std::move(connection));
    throw TransientConflict(error.what());
  } catch (const pqxx::sql_error& error) {
    impl_->Release(std::move(connection));
    if (IsRetryableState(error.sqlstate())) throw TransientConflict(error.what());
    throw std::runtime_error(std::string("PostgreSQL: ") + error.what());
  } catch (const pqxx::broken_connection& error) {
    // The lost connection is not released to the pool but destroyed with its unique_ptr.
    throw std::runtime_error(std::string("PostgreSQL connection lost: ") + error.what());
  } catch (const pqxx::in_doubt_error& error) {
    // The commit may have taken effect, so this is not a TransientConflict: another attempt could
    // apply the writes twice.
    throw std::runtime_error(std::string("PostgreSQL commit outcome unknown: ") + error.what());
  } catch (...) {
    impl_->Release(std::move(connection));
    throw;
  }
  impl_->Release(std::move(connection));
}

}  // namespace tavro::backendsvc
