/*
 * Loads content by family: each registered name is also the name of a subfolder of the content
 * root, and its loader fills the shared LoadedContent and returns a file count. Default() holds
 * the engine's own families, and RegisterContentLoader adds to that same registry, so it must be
 * called before the LoadAllContent call that should see the family.
 */
#include "platform/engine/content/content_registry.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "platform/engine/content/content_error.h"
#include "platform/engine/content/map_scene_data.h"
#include "platform/engine/localization/locale_table.h"

namespace tavro::engine {

void LoadedContent::ThrowMissing(const char* typeName) {
  throw std::logic_error(fmt::format("no content family produced {}", typeName));
}

void ContentRegistry::Register(std::string name, ContentLoader loader) {
  const auto same = [&](const Family& family) { return family.name == name; };
  // Two families of one name would load the same folder twice.
  if (std::any_of(families_.begin(), families_.end(), same)) {
    throw std::invalid_argument(fmt::format("content family \"{}\" is registered twice", name));
  }
  if (!loader) throw std::invalid_argument(fmt::format("content family \"{}\" has no loader", name));
  families_.push_back({std::move(name), std::move(loader)});
}

ContentRegistry& ContentRegistry::Default() {
  // Built once, on the first call, with locales registered ahead of maps.
  static ContentRegistry registry = [] {
    ContentRegistry engineFamilies;
    engineFamilies.Register("locales", [](const std::filesystem::path& folder, LoadedContent& content) {
      content.Set(std::make_shared<const LocaleTable>(LoadLocaleTable(folder)));
      return ContentFilesIn(folder).size();
    });
    engineFamilies.Register("maps", [](const std::filesystem::path& folder, LoadedContent& content) {
      auto catalogue = std::make_shared<const MapCatalogue>(LoadMapCatalogue(folder));
      // Counted before the move below, which empties the catalogue pointer.
      const std::size_t files = catalogue->Maps().size();
      content.Set(std::move(catalogue));
      return files;
    });
    return engineFamilies;
  }();
  return registry;
}

void RegisterContentLoader(std::string name, ContentLoader loader) {
  ContentRegistry::Default().Register(std::move(name), std::move(loader));
}

LoadedContent LoadAllContent(const std::filesystem::path& root, const ContentRegistry& registry) {
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) {
    throw ContentError(root.string(), "/", "no such content folder");
  }
  LoadedContent content;
  for (const auto& family : registry.Families()) {
    const auto folder = root / family.name;
    // A family without a folder is skipped and adds no files; only a missing root is an error.
    if (!std::filesystem::is_directory(folder, error)) continue;
    content.AddFiles(family.loader(folder, content));
  }
  return content;
}

std::vector<std::filesystem::path> ContentFilesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // Looks at the folder itself, not its subfolders; the error_code overloads let a failure leave
  // the loop and be reported as a ContentError.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".json" && it->is_regular_file(error)) files.push_back(it->path());
  }
  if (error) {
    throw ContentError(folder.string(), "/", fmt::format("cannot list folder: {}", error.message()));
  }
  // Directory iteration has no set order, so sorting keeps the result the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace tavro::engine
