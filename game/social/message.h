#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tavro::game {

// One private message as a dialog keeps it. `text` starts with its type
// character, '/' for a text message or '*' for a sticker whose content is the
// sticker's number; `sender` is who sent it; `time` the UTC instant it was
// composed (MessengerCalendar::FormatUtc).
class Message {
 public:
  enum class Type { message = 0, sticker = 1 };

  std::string text;
  std::string sender;
  std::string time;

  [[nodiscard]] Type GetType() const;
  // `text` without its type character.
  [[nodiscard]] std::string Content() const;
  // The sticker's number; none for a text message or a malformed number.
  [[nodiscard]] std::optional<int> StickerNumber() const;

  // The local short date of `time` on the current device: the message's day key.
  [[nodiscard]] std::string GetDate() const;
  // "HH:mm" today, "dd/MM" earlier this year, else "dd/MM/yyyy" (local time).
  [[nodiscard]] std::string GetLocalTime() const;

  // The JSON object {"text", "sender", "time"}, as a value and as text.
  [[nodiscard]] nlohmann::json ToObject() const;
  [[nodiscard]] std::string ToJson() const;
  // Both throw std::invalid_argument for anything but such an object of
  // texts (a missing or null member stays empty).
  static Message FromObject(const nlohmann::json& object);
  static Message FromJson(std::string_view json);

  bool operator==(const Message&) const = default;
};

}  // namespace tavro::game
