/*
 * Builds the what() text from the three parts before moving them into the fields behind the
 * accessors.
 */
#include "platform/engine/content/content_error.h"

#include <utility>

namespace tavro::engine {

ContentError::ContentError(std::string file, std::string path, std::string reason)
    : std::runtime_error(file + ": " + path + ": " + reason),
      file_(std::move(file)),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

}  // namespace tavro::engine
