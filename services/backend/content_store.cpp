/*
 * Keeps server content in the database as its source documents: storing parses them first, then
 * rewrites both tables in one transaction, and loading parses the stored text again.
 */
#include "services/backend/content_store.h"

namespace tavro::backendsvc {

void StoreContent(Database& db, const ContentDocuments& documents, std::int64_t now) {
  // Parsing comes before the transaction, so if it throws, the stored content stays as it was.
  ServerContent content = ParseContent(documents);
  WriteTx(db, [&](SqlTransaction& tx) {
    tx.Execute("DELETE FROM server_content");
    for (const auto& [name, text] : documents) {
      tx.Execute("INSERT INTO server_content (name, document, updated) VALUES ($1, $2, $3)", {name, text, now});
    }
    tx.Execute("DELETE FROM title_data");
    for (const auto& [key, value] : content.titleData) {
      tx.Execute("INSERT INTO title_data (data_key, value) VALUES ($1, $2)", {key, value});
    }
  });
}

// Title data comes from parsing the documents, not from the title_data table.
std::shared_ptr<const ServerContent> LoadStoredContent(Database& db) {
  ContentDocuments documents = ReadTx(db, [](SqlTransaction& tx) {
    ContentDocuments stored;
    for (const auto& row : tx.Query("SELECT name, document FROM server_content")) stored[row.Text(0)] = row.Text(1);
    return stored;
  });
  if (documents.empty()) return std::make_shared<ServerContent>();
  return std::make_shared<ServerContent>(ParseContent(documents));
}

}  // namespace tavro::backendsvc
