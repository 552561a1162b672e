#pragma once

#include "services/roomd/play_record.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace tavro::roomd {

// The durable queue of play records not yet delivered: a SQLite file, so a
// restart of the room service sends again what it still holds. Records are
// kept in the order they were made. Safe to use from the service loop and
// the delivering worker at once.
class PlayOutbox final : public PlayRecordSink {
 public:
  struct Entry {
    std::string id;
    std::string json;  // the record as the service channel carries it
  };

  // Opens (creating when missing) the outbox file. Throws std::runtime_error
  // naming the file when it cannot be opened or is not an outbox.
  explicit PlayOutbox(const std::filesystem::path& file);
  // An outbox held in memory only, for the embedded services.
  static std::shared_ptr<PlayOutbox> InMemory();
  ~PlayOutbox() override;
  PlayOutbox(const PlayOutbox&) = delete;
  PlayOutbox& operator=(const PlayOutbox&) = delete;

  void Add(const PlayRecord& record) override;
  // Up to `limit` of the oldest records.
  std::vector<Entry> Oldest(std::size_t limit) const;
  void Remove(const std::vector<Entry>& delivered);
  std::size_t Size() const;

 private:
  void Execute(const char* sql) const;

  std::string location_;
  sqlite3* db_ = nullptr;
  mutable std::mutex mutex_;
};

}  // namespace tavro::roomd
