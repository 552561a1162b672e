/*
 * Gives the item tests a device with its own temporary data folder, a catalogue and an inventory
 * they can set.
 */
#include "items_test_support.h"

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>

#include "game/account/backend.h"
#include "game/account/save_manager.h"
#include "game/items/catalogue_content.h"

namespace tavro::game::testing {

std::filesystem::path ContentDir() {
  // The environment variable wins; the path fixed at build time is the fallback.
  const char* root = std::getenv("TAVRO_SOURCE_DIR");
  return std::filesystem::path(root != nullptr ? root : TAVRO_SOURCE_DIR_FALLBACK) / "content";
}

std::shared_ptr<const ItemCatalogue> ShippedCatalogue() {
  static const auto catalogue = LoadItemCatalogue(ContentDir() / "items");
  return catalogue;
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  // The random number separates processes, the counter separates folders within one.
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("tavro-items-" + std::to_string(random()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

engine::DeviceOptions OptionsIn(const std::filesystem::path& folder) {
  engine::DeviceOptions options;
  options.dataDirectory = folder;
  return options;
}

}  // namespace

// Members are built in declaration order: the folder exists before the device and outlives it.
CatalogueDeviceTest::CatalogueDeviceTest(std::shared_ptr<const ItemCatalogue> catalogue)
    : device_(OptionsIn(dir_.path())), scope_(device_) {
  SaveManager::SetUser("ann");
  database_ = &device_.Emplace<ItemsDatabase>(std::move(catalogue));
  Backend::Inventory().clear();
}

void CatalogueDeviceTest::Own(const std::vector<std::string>& itemIds) {
  Backend::Inventory().clear();
  for (const auto& id : itemIds) {
    // The size is read before the push, so numbering starts at 0.
    Backend::Inventory().push_back({id, "instance-" + std::to_string(Backend::Inventory().size()), "", {}});
  }
  database_->LoadMyItems();
}

}  // namespace tavro::game::testing
