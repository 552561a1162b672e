#pragma once

#include <string>
#include <vector>

namespace tavro::engine {

// The keys of a string-keyed map, in the map's order: what the registries
// answer when asked for the names they hold.
template <class Map>
std::vector<std::string> KeysOf(const Map& map) {
  std::vector<std::string> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

}  // namespace tavro::engine
