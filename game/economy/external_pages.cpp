/*
 * Reads the outside page addresses from a content folder, checks them and keeps them on the
 * device. The registered loader turns the folder into one shared, constant ExternalPages;
 * InstallExternalPages hands that to the device, and ExternalPages::Of gives it to readers. Bad
 * content throws while loading, before anything is stored.
 */
#include "game/economy/external_pages.h"

#include <utility>

#include "platform/engine/content/content_error.h"
#include "platform/engine/content/content_reader.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/device.h"

namespace tavro::game {
namespace {

constexpr const char* kPagesFile = "pages.json";
constexpr std::size_t kCommunityPageCount = 4;

// Holding the pages through a shared pointer lets a later install swap them inside the object the
// device already has.
struct InstalledExternalPages {
  std::shared_ptr<const ExternalPages> pages;
};

// Searching backwards from position 0 can match only at the start, so this is a prefix test. It is
// case-sensitive, and the prefix alone passes.
std::string ReadAddress(const engine::ContentObject& root, std::string_view name) {
  std::string address = root.String(name);
  if (address.rfind("https://", 0) != 0) throw root.Required(name).Error("must be an https:// address");
  return address;
}

}  // namespace

// The pointer is borrowed: installing other pages may release the ones it refers to, so it should
// not be kept.
const ExternalPages* ExternalPages::Of(const engine::Device& device) {
  const auto* installed = device.Find<InstalledExternalPages>();
  return installed != nullptr ? installed->pages.get() : nullptr;
}

ExternalPages ReadExternalPages(const engine::ContentObject& root) {
  ExternalPages pages;
  pages.videoWatch = ReadAddress(root, "videoWatch");
  pages.photoProfile = ReadAddress(root, "photoProfile");
  pages.chatInvite = ReadAddress(root, "chatInvite");
  pages.messengerPage = ReadAddress(root, "messengerPage");
  pages.storePage = ReadAddress(root, "storePage");
  const engine::ContentArray community = root.Array("communityPages", kCommunityPageCount);
  for (const engine::ContentValue& value : community.Items()) {
    std::string address = value.AsString();
    if (address.rfind("https://", 0) != 0) throw value.Error("must be an https:// address");
    pages.communityPages.push_back(std::move(address));
  }
  // A successful read therefore guarantees that indexes 0 to 3 of communityPages exist.
  if (pages.communityPages.size() != kCommunityPageCount) {
    throw root.Required("communityPages").Error("lists VK, Telegram, Discord and Instagram: exactly 4 pages");
  }
  root.RejectUnknownMembers();
  return pages;
}

ExternalPages LoadExternalPages(const std::filesystem::path& folder) {
  for (const std::filesystem::path& file : engine::ContentFilesIn(folder)) {
    // Stray files are refused before the expected one is looked for: a folder holding only
    // page.json is reported as having unknown data 'page', not as missing pages.json.
    if (file.filename() != kPagesFile) {
      throw engine::ContentError(file.string(), "/", "the links have no data called '" + file.stem().string() + "'");
    }
  }
  const std::filesystem::path path = folder / kPagesFile;
  if (!std::filesystem::exists(path))
    throw engine::ContentError(path.string(), "/", "missing file: the page addresses");
  return ReadExternalPages(engine::ReadContentFile(path).AsObject());
}

void RegisterExternalPagesLoader(engine::ContentRegistry& registry) {
  registry.Register("links", [](const std::filesystem::path& folder, engine::LoadedContent& loaded) {
    loaded.Set<ExternalPages>(std::make_shared<const ExternalPages>(LoadExternalPages(folder)));
    return std::size_t{1};
  });
}

void InstallExternalPages(engine::Device& device, std::shared_ptr<const ExternalPages> pages) {
  // Null does not clear anything: pages installed earlier stay in place.
  if (!pages) return;
  if (auto* installed = device.Find<InstalledExternalPages>()) {
    installed->pages = std::move(pages);
    return;
  }
  device.Emplace<InstalledExternalPages>(InstalledExternalPages{std::move(pages)});
}

}  // namespace tavro::game
