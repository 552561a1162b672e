/*
 * Resolves the shipped content folder from an environment variable, with a compile-time fallback
 * when unset.
 */
#include "bench/support/content_dir.h"

#include <cstdlib>

namespace tavro::bench {

std::filesystem::path ShippedContentDir() {
  const char* root = std::getenv("TAVRO_SOURCE_DIR");
  return std::filesystem::path(root != nullptr ? root : TAVRO_SOURCE_DIR_FALLBACK) / "content";
}

}  // namespace tavro::bench
