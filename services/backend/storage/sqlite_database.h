#pragma once

#include <filesystem>
#include <memory>

#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

// The embedded engine: one SQLite file in WAL mode with synchronous=FULL, so a
// committed transaction survives a crash. Readers run in parallel on pooled
// connections; writers of this process take turns on a mutex (no busy polling)
// and wait on the file lock for writers of other processes (the admin tool).
class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(std::filesystem::path file);
    ~SqliteDatabase() override;
    SqlEngine engine() const override { return SqlEngine::SQLite; }

protected:
    void RunOnce(TxMode mode, const std::function<void(SqlTransaction&)>& body) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::backendsvc
