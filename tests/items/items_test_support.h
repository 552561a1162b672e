#pragma once

#include <filesystem>
#include <memory>

#include "game/items/items_database.h"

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

}  // namespace tavro::game::testing
