#pragma once

#include <string>
#include <string_view>

namespace tavro::game {

// UTF-8 text in capitals, letter by letter in every script ("Красные" → "КРАСНЫЕ").
std::string UpperCase(std::string_view text);

}  // namespace tavro::game
