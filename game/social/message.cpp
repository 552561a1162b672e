/*
 * Interprets a stored chat message and converts it to and from JSON. The first character of the
 * text decides the type, and Content and StickerNumber read what follows it. Dates go through
 * MessengerCalendar, so the stored UTC text is turned into local time only when it is displayed.
 */
#include "game/social/message.h"

#include <charconv>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "game/social/messenger_calendar.h"

namespace tavro::game {

namespace {

// Must stay equal to Messenger::stickerPrefix, which is put in front of outgoing stickers.
constexpr char kStickerPrefix = '*';

// The instant of a message's time; a text that is not one reads as the epoch,
// so a damaged message still shows instead of breaking its dialog.
std::int64_t Instant(const std::string& time) { return MessengerCalendar::ParseUtc(time).value_or(0); }

}  // namespace

// Anything that does not start with the sticker character counts as a text message, the empty text
// included.
Message::Type Message::GetType() const {
  return !text.empty() && text.front() == kStickerPrefix ? Type::sticker : Type::message;
}

std::string Message::Content() const { return text.empty() ? std::string() : text.substr(1); }

std::optional<int> Message::StickerNumber() const {
  if (GetType() != Type::sticker) return std::nullopt;
  const std::string content = Content();
  int number = 0;
  const auto [end, error] = std::from_chars(content.data(), content.data() + content.size(), number);
  // The whole content must be a number: "*12" gives 12, while "*", "*12a", "*-3" and a value too
  // large for int give none.
  if (error != std::errc() || end != content.data() + content.size() || number < 0) return std::nullopt;
  return number;
}

std::string Message::GetDate() const { return MessengerCalendar::Current().ShortDate(Instant(time)); }

std::string Message::GetLocalTime() const {
  const MessengerCalendar& calendar = MessengerCalendar::Current();
  const std::int64_t instant = Instant(time);
  const std::int64_t now = calendar.UtcNow();
  // Both sides are compared as local days. At an offset of two hours, a message from 23:30 UTC
  // read at 01:00 UTC the next day falls on the same local day and shows as "01:30".
  if (calendar.ShortDate(instant) == calendar.ShortDate(now)) return calendar.LocalClock(instant);
  if (calendar.LocalYear(instant) == calendar.LocalYear(now)) return calendar.LocalDayMonth(instant);
  return calendar.LocalDayMonthYear(instant);
}

nlohmann::json Message::ToObject() const { return nlohmann::json{{"text", text}, {"sender", sender}, {"time", time}}; }

std::string Message::ToJson() const { return ToObject().dump(); }

Message Message::FromObject(const nlohmann::json& object) {
  if (!object.is_object()) throw std::invalid_argument("a message is not a JSON object");
  Message message;
  for (auto [name, field] : {std::pair{"text", &message.text}, {"sender", &message.sender}, {"time", &message.time}}) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) continue;
    if (!it->is_string()) throw std::invalid_argument(std::string("message member \"") + name + "\" is not a text");
    *field = it->get<std::string>();
  }
  return message;
}

// With exceptions turned off, malformed JSON parses to a discarded value, which is not an object,
// so FromObject reports it as std::invalid_argument like any other bad input.
Message Message::FromJson(std::string_view json) { return FromObject(nlohmann::json::parse(json, nullptr, false)); }

}  // namespace tavro::game
