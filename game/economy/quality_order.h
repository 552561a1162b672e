#pragma once

#include <algorithm>
#include <vector>

namespace tavro::game {

// Orders items by quality from the lowest to the highest; among equal quality
// the entry that came later in `items` comes first.
template <class T>
std::vector<const T*> OrderByQuality(std::vector<const T*> items) {
  std::reverse(items.begin(), items.end());
  std::stable_sort(items.begin(), items.end(),
                   [](const T* a, const T* b) { return static_cast<int>(a->quality) < static_cast<int>(b->quality); });
  return items;
}

}  // namespace tavro::game
