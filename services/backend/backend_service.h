#pragma once

#include <memory>
#include <string>

#include "protocol/session_ticket.h"
#include "services/backend/clock.h"
#include "services/backend/http_types.h"
#include "services/backend/server_content.h"
#include "services/backend/settings.h"
#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

class Metrics;

// The whole HTTP/JSON API as one function from request to response. The
// socket server and the in-process transport both call Handle, from any
// number of threads at once. The database schema is migrated on construction
// and the stored server content loaded.
class BackendService {
 public:
  BackendService(std::unique_ptr<Database> db, protocol::TicketKeyPair keys, BackendSettings settings,
                 std::shared_ptr<const Clock> clock = nullptr);
  ~BackendService();
  BackendService(const BackendService&) = delete;
  BackendService& operator=(const BackendService&) = delete;

  HttpResponse Handle(const HttpRequest& request);

  // Stores new server content (player data untouched) and serves it from now on.
  void Seed(const ContentDocuments& documents);
  // Drops held play reports whose wait for a record ran out (the serving
  // process calls it now and then; requests check it too).
  void DropExpiredReports();
  // Removes private messages that waited in a mailbox longer than they are kept.
  void PurgeExpiredMessages();
  // False until server content has been seeded into the database.
  bool HasContent() const;

  Database& database();
  // The server content requests are served with now.
  std::shared_ptr<const ServerContent> content() const;
  const Metrics& metrics() const;
  const protocol::TicketPublicKey& publicKey() const;

 private:
  std::string RouteLabel(std::size_t slot) const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::backendsvc
