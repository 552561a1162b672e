/*
 * Registers two script operations that turn a JSON argument array into a call on the shared
 * messenger. Each handler checks its arguments before anything is sent, and a bad call ends in
 * std::invalid_argument naming the operation. The device passed to the handlers is not used.
 */
#include "game/launcher/messenger_operations.h"

#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/launcher/game_operations.h"
#include "game/social/messenger.h"

namespace tavro::game {

namespace {

using nlohmann::json;

// Checks the length of the whole array before looking at one element, so an index below count is
// in range once the first test passes. Messages count arguments from 1: index 0 is reported as
// argument 1.
std::string TextArgument(std::string_view operation, const json& args, std::size_t index, std::size_t count) {
  if (!args.is_array() || args.size() != count) {
    throw std::invalid_argument(fmt::format("{}: takes {} arguments", operation, count));
  }
  if (!args[index].is_string())
    throw std::invalid_argument(fmt::format("{}: argument {} must be a text", operation, index + 1));
  return args[index].get<std::string>();
}

}  // namespace

void RegisterMessengerOperations(OperationRegistry& registry) {
  registry.Add("Messenger.SendPrivateMessage", "(string userName, string text)", [](engine::Device&, const json& args) {
    Messenger::Instance().SendPrivateMessage(TextArgument("Messenger.SendPrivateMessage", args, 0, 2),
                                             TextArgument("Messenger.SendPrivateMessage", args, 1, 2),
                                             Message::Type::message);
  });
  registry.Add("Messenger.SendSticker", "(string userName, int sticker)", [](engine::Device&, const json& args) {
    // Reading the name first also proves there are exactly two arguments, which the access to
    // args[1] below relies on.
    const std::string name = TextArgument("Messenger.SendSticker", args, 0, 2);
    if (!args[1].is_number_integer()) throw std::invalid_argument("Messenger.SendSticker: the sticker is a number");
    // A sticker travels as its number in text form, so 7 is sent as "7"; the sticker type sets it
    // apart from an ordinary message.
    Messenger::Instance().SendPrivateMessage(name, std::to_string(args[1].get<int>()), Message::Type::sticker);
  });
}

}  // namespace tavro::game
