/*
 * Reads the lobby's sub-mode names from a content folder, checks them, and lets devices share one
 * read-only copy. The registered loader calls LoadLobbyContent for the folder, which hands the
 * file to ReadLobbyContent; InstallLobbyContent then puts the result on a device, where Of finds
 * it. Bad data throws, so no partly read content is stored.
 */
#include "game/lobby/lobby_content.h"

#include <set>
#include <utility>

#include "platform/engine/content/content_error.h"
#include "platform/engine/content/content_reader.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/device.h"

namespace tavro::game {
namespace {

constexpr const char* kCreateServerFile = "CreateServer.json";

// The device's hold on the content shared by every device of the process.
struct InstalledLobbyContent {
  std::shared_ptr<const LobbyContent> content;
};

}  // namespace

// The pointer is borrowed from the device's hold, so do not keep it across a later
// InstallLobbyContent, which may release the old content. Null means nothing was installed.
const LobbyContent* LobbyContent::Of(const engine::Device& device) {
  const auto* installed = device.Find<InstalledLobbyContent>();
  return installed != nullptr ? installed->content.get() : nullptr;
}

LobbyContent ReadLobbyContent(const engine::ContentObject& root) {
  LobbyContent content;
  // Index 1 is the default choice, so there must be at least two.
  std::set<std::string, std::less<>> seen;
  for (const engine::ContentValue& value : root.Array("gameSubModes", 2).Items()) {
    std::string name = value.AsString();
    if (name.empty()) throw value.Error("a sub-mode needs a name");
    // The set takes a copy, so the name can still be moved into the list, which keeps the file's
    // order.
    if (!seen.insert(name).second) throw value.Error("sub-mode '" + name + "' is named twice");
    content.gameSubModes.push_back(std::move(name));
  }
  root.RejectUnknownMembers();
  return content;
}

LobbyContent LoadLobbyContent(const std::filesystem::path& folder) {
  // Checked before the missing-file test, so a misnamed CreateServers.json is reported as unknown
  // data 'CreateServers' rather than as an absent file.
  for (const std::filesystem::path& file : engine::ContentFilesIn(folder)) {
    if (file.filename() != kCreateServerFile) {
      throw engine::ContentError(file.string(), "/", "the lobby has no data called '" + file.stem().string() + "'");
    }
  }
  const std::filesystem::path path = folder / kCreateServerFile;
  if (!std::filesystem::exists(path)) {
    throw engine::ContentError(path.string(), "/", "missing file: the server creation panel needs its sub-modes");
  }
  return ReadLobbyContent(engine::ReadContentFile(path).AsObject());
}

void RegisterLobbyContentLoader(engine::ContentRegistry& registry) {
  registry.Register("lobby", [](const std::filesystem::path& folder, engine::LoadedContent& loaded) {
    loaded.Set<LobbyContent>(std::make_shared<const LobbyContent>(LoadLobbyContent(folder)));
    return std::size_t{1};
  });
}

void InstallLobbyContent(engine::Device& device, std::shared_ptr<const LobbyContent> content) {
  // Null leaves the content already installed in place.
  if (!content) return;
  // A repeated install swaps the pointer inside the existing holder instead of adding another.
  if (auto* installed = device.Find<InstalledLobbyContent>()) {
    installed->content = std::move(content);
    return;
  }
  device.Emplace<InstalledLobbyContent>(InstalledLobbyContent{std::move(content)});
}

}  // namespace tavro::game
