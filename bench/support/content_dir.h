#pragma once

#include <filesystem>

namespace tavro::bench {

// The shipped content folder: under TAVRO_SOURCE_DIR when set, else under
// the source tree the benchmarks were built from.
std::filesystem::path ShippedContentDir();

}  // namespace tavro::bench
