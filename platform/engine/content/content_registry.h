#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavro::engine {

// What LoadAllContent produced: one read-only result per content family,
// keyed by its type (MapCatalogue, LocaleTable, ...), shared by every device.
class LoadedContent {
 public:
  template <class T>
  void Set(std::shared_ptr<const T> value) {
    results_[std::type_index(typeid(T))] = std::move(value);
  }

  // The result of type T, or null when no family produced one.
  template <class T>
  std::shared_ptr<const T> Find() const {
    const auto it = results_.find(std::type_index(typeid(T)));
    if (it == results_.end()) return nullptr;
    return std::static_pointer_cast<const T>(it->second);
  }

  template <class T>
  const T& Get() const {
    const auto found = Find<T>();
    if (!found) ThrowMissing(typeid(T).name());
    return *found;
  }

  std::size_t FileCount() const { return fileCount_; }
  void AddFiles(std::size_t count) { fileCount_ += count; }

 private:
  [[noreturn]] static void ThrowMissing(const char* typeName);

  std::unordered_map<std::type_index, std::shared_ptr<const void>> results_;
  std::size_t fileCount_ = 0;
};

// Loads one family from its folder (ROOT/<family>), stores its result in
// `content` and returns how many files it read. Errors are ContentError.
// Families load in registration order, so a loader may look up the result of
// a family registered before it (modes check their map names, ...).
using ContentLoader = std::function<std::size_t(const std::filesystem::path& folder, LoadedContent& content)>;

class ContentRegistry {
 public:
  struct Family {
    std::string name;
    ContentLoader loader;
  };

  // Adds a family; its folder is ROOT/<name>. A name used twice is an error.
  void Register(std::string name, ContentLoader loader);
  const std::vector<Family>& Families() const { return families_; }

  // The process-wide registry, holding the engine's families ("locales",
  // "maps") from the start. Register further families at program start,
  // before any device runs.
  static ContentRegistry& Default();

 private:
  std::vector<Family> families_;
};

// Registers a family with ContentRegistry::Default().
void RegisterContentLoader(std::string name, ContentLoader loader);

// Loads every registered family whose folder exists under root and stops at
// the first ContentError (a program reports it and exits with
// kContentErrorExitCode); nothing half-loaded is returned.
LoadedContent LoadAllContent(const std::filesystem::path& root,
                             const ContentRegistry& registry = ContentRegistry::Default());

// The *.json files directly inside folder, sorted by name.
std::vector<std::filesystem::path> ContentFilesIn(const std::filesystem::path& folder);

}  // namespace tavro::engine
