/*
 * Turns a request body into a checked JSON object and reads typed members out of it.
 * ParseObjectBody comes first; the Require functions then fetch a member through one shared
 * lookup, check its type and, where a limit is given, its size, and throw on a mismatch. The array
 * and object readers return references into the parsed body, so that body must outlive them. Two
 * further helpers examine raw UTF-8 text.
 */
#include "services/backend/json_args.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "services/backend/errors.h"

namespace tavro::backendsvc {

using nlohmann::json;

namespace {
// An explicit null counts as missing, so no caller gets a null value back.
const json& Member(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) {
    throw ApiError(ErrorCode::InvalidParams, std::string("missing member \"") + name + "\"");
  }
  return *it;
}
[[noreturn]] void WrongType(const char* name, const char* expected) {
  throw ApiError(ErrorCode::InvalidParams, std::string("member \"") + name + "\" must be " + expected);
}
}  // namespace

json ParseObjectBody(std::string_view body) {
  // The last argument turns parser exceptions off: bad input yields a discarded value, which the
  // next line turns into an ApiError.
  json parsed = json::parse(body.begin(), body.end(), nullptr, false);
  if (parsed.is_discarded()) throw ApiError(ErrorCode::InvalidParams, "request body is not valid JSON");
  if (!parsed.is_object()) throw ApiError(ErrorCode::InvalidParams, "request body must be a JSON object");
  // The parser already rejects malformed UTF-8; NUL characters are refused here
  // (walked without recursion, however deep the body nests).
  std::vector<const json*> pending = {&parsed};
  while (!pending.empty()) {
    // The pointers lead into `parsed`, which is not modified during the walk, so they stay valid.
    const json* value = pending.back();
    pending.pop_back();
    if (value->is_string() && value->get_ref<const std::string&>().find('\0') != std::string::npos) {
      throw ApiError(ErrorCode::InvalidParams, "request text must not contain NUL characters");
    }
    if (value->is_object()) {
      for (const auto& [key, member] : value->items()) {
        // Member names are client text too, so they are checked like string values.
        if (key.find('\0') != std::string::npos) {
          throw ApiError(ErrorCode::InvalidParams, "request text must not contain NUL characters");
        }
        pending.push_back(&member);
      }
    } else if (value->is_array()) {
      for (const auto& element : *value) pending.push_back(&element);
    }
  }
  return parsed;
}

std::string RequireString(const json& object, const char* name, std::size_t maxLength) {
  const json& value = Member(object, name);
  if (!value.is_string()) WrongType(name, "a string");
  const auto& text = value.get_ref<const std::string&>();
  // The limit counts bytes, not characters: an "é" uses up two.
  if (text.size() > maxLength) {
    throw ApiError(ErrorCode::InvalidParams,
                   std::string("member \"") + name + "\" is longer than " + std::to_string(maxLength) + " bytes");
  }
  return text;
}

std::optional<std::string> OptionalString(const json& object, const char* name, std::size_t maxLength) {
  auto it = object.find(name);
  // Only an absent or null member gives nullopt; one of the wrong type or too long still throws
  // below.
  if (it == object.end() || it->is_null()) return std::nullopt;
  return RequireString(object, name, maxLength);
}

std::int64_t RequireInteger(const json& object, const char* name) {
  const json& value = Member(object, name);
  if (value.is_number_integer()) {
    // Unsigned values count as integers too, and one above INT64_MAX, such as 9223372036854775808,
    // would turn negative in the conversion below.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      WrongType(name, "a 64-bit integer");
    }
    return value.get<std::int64_t>();
  }
  // A number written with a fraction part is accepted when that part is zero: 5.0 gives 5, while
  // 5.5 falls through to the error.
  if (value.is_number_float()) {
    double number = value.get<double>();
    if (number == static_cast<double>(static_cast<std::int64_t>(number)) && number > -9.0e15 && number < 9.0e15) {
      return static_cast<std::int64_t>(number);
    }
  }
  WrongType(name, "an integer");
}

bool RequireBool(const json& object, const char* name) {
  const json& value = Member(object, name);
  if (!value.is_boolean()) WrongType(name, "true or false");
  return value.get<bool>();
}

const json& RequireArray(const json& object, const char* name, std::size_t maxSize) {
  const json& value = Member(object, name);
  if (!value.is_array()) WrongType(name, "an array");
  if (value.size() > maxSize) {
    throw ApiError(ErrorCode::InvalidParams,
                   std::string("member \"") + name + "\" holds more than " + std::to_string(maxSize) + " entries");
  }
  return value;
}

const json& RequireObject(const json& object, const char* name) {
  const json& value = Member(object, name);
  if (!value.is_object()) WrongType(name, "an object");
  return value;
}

bool IsCleanText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) return false;
    // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
    // continuation byte such as 0x80 fits no pattern and gives 0.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The mask keeps the payload bits of the lead byte. For 0xC3 0xA9 it is 0x1F, leaving 3, and
    // the loop makes (3 << 6) | 0x29 = 0xE9.
    std::uint32_t point = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // A code point must use its shortest form: 0xC0 0x80 decodes to 0, below 0x80, so a NUL
    // spelled in two bytes is refused here.
    const bool overlong =
        (length == 2 && point < 0x80) || (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    if (overlong || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::size_t CodePointCount(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    // Continuation bytes look like 10xxxxxx, so counting the other bytes counts each character
    // once, provided the text is valid UTF-8.
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace tavro::backendsvc
