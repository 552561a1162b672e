// Writes every shipped content file, prefixed with its family's byte, into DIR
// as a starting corpus for tavro_content_fuzz:
//   tavro_content_fuzz_seeds CONTENT_DIR DIR
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/content_families.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 3) {
    std::cerr << "usage: tavro_content_fuzz_seeds CONTENT_DIR DIR\n";
    return 2;
  }
  const fs::path content = argv[1];
  const fs::path out = argv[2];
  fs::create_directories(out);
  int written = 0;
  // The index doubles as the family byte, so kContentFamilyPaths must keep the order of
  // ContentFamily.
  for (std::size_t family = 0; family < tavro::fuzz::kContentFamilyCount; ++family) {
    const fs::path place = content / tavro::fuzz::kContentFamilyPaths[family];
    std::vector<fs::path> files;
    // A family's place is one file or a folder; a missing one adds nothing.
    if (fs::is_regular_file(place)) files.push_back(place);
    if (fs::is_directory(place)) {
      for (const auto& entry : fs::directory_iterator(place)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
      }
    }
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      // Numbering runs on across families, so their seeds cannot overwrite each other.
      std::ofstream seed(out / ("seed-" + std::to_string(written++)), std::ios::binary);
      // The fuzz target takes this byte modulo the family count: 1 comes back as Map, and the rest
      // is the file.
      seed.put(static_cast<char>(family));
      seed << text;
    }
  }
  // Makes a wrong CONTENT_DIR fail instead of passing as an empty corpus.
  if (written == 0) {
    std::cerr << content.string() << ": no content files\n";
    return 1;
  }
  return 0;
}
