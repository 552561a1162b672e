#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/items/items_database.h"
#include "platform/engine/device.h"

namespace tavro::game::testing {

std::filesystem::path ContentDir();

// The shipped item catalogue, loaded once per process.
std::shared_ptr<const ItemCatalogue> ShippedCatalogue();

// A fresh folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A device with a catalogue and "ann" signed in, whose inventory the tests
// fill in directly.
class CatalogueDeviceTest : public ::testing::Test {
 protected:
  explicit CatalogueDeviceTest(std::shared_ptr<const ItemCatalogue> catalogue);

  // Owns exactly these items; instance i of the inventory is "instance-<i>".
  void Own(const std::vector<std::string>& itemIds);

  TempDir dir_;
  engine::Device device_;
  engine::Device::Scope scope_;
  ItemsDatabase* database_ = nullptr;
};

}  // namespace tavro::game::testing
