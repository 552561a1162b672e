#pragma once

#include <string>
#include <typeinfo>

namespace tavro::engine {

// The demangled C++ name of a type, for error messages.
std::string ReadableTypeName(const std::type_info& type);

}  // namespace tavro::engine
