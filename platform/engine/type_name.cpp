/*
 * Demangles type names, falling back to the raw name on failure.
 */
#include "platform/engine/type_name.h"

#include <cxxabi.h>

#include <cstdlib>

namespace tavro::engine {

std::string ReadableTypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
  // The buffer comes from malloc; free ignores null.
  std::free(demangled);
  return name;
}

}  // namespace tavro::engine
