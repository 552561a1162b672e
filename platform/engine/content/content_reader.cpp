/*
 * Turns JSON text into typed values whose errors name the file and the place of the fault.
 * ReadContentFile feeds ParseContent, which builds one shared document and returns a ContentValue
 * for its root; each step into a member or item goes through Child, which extends the pointer path
 * and shares the same document. The As conversions check a node's type before reading it.
 * ContentObject also notes the member names asked for, so RejectUnknownMembers belongs after the
 * last read. Copies of a ContentObject share that record, but each AsObject call starts an empty
 * one.
 */
#include "platform/engine/content/content_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

namespace tavro::engine {

namespace detail {
// Each ContentValue holds a shared_ptr to its document beside a raw node pointer, so root must not
// be changed or moved once values point into it.
struct ContentDocument {
  std::string file;
  nlohmann::ordered_json root;
};
}  // namespace detail

namespace {

using Json = nlohmann::ordered_json;

// Escapes a member name for a JSON pointer in a single pass, so the tildes it writes are not
// escaped again: "a/b~c" becomes "a~1b~0c".
std::string EscapePointerToken(std::string_view token) {
  std::string out;
  out.reserve(token.size());
  for (char c : token) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

// fmt gives the shortest text that reads back as the same float, so 0.1f is reported as 0.1.
std::string FormatNumber(float value) { return fmt::format("{}", value); }

// Returns 0 to 15, or -1 for a character that is not a hex digit; 'b' gives 1 + 10 = 11.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---- ContentValue ---------------------------------------------------------

ContentValue::ContentValue(std::shared_ptr<const detail::ContentDocument> document, const nlohmann::ordered_json* node,
                           std::string path)
    : document_(std::move(document)), node_(node), path_(std::move(path)) {}

// The reference points into the shared document, so it is good only while some value of that
// document is alive.
const std::string& ContentValue::File() const { return document_->file; }

ContentError ContentValue::Error(std::string reason) const {
  return ContentError(document_->file, path_, std::move(reason));
}

// The root's path is already "/", so no second slash is added there: "speed" under the root
// becomes "/speed", and "3" under "/points" becomes "/points/3". The node is stored without being
// looked at, which Required relies on.
ContentValue ContentValue::Child(const nlohmann::ordered_json* node, std::string_view token) const {
  std::string path = path_ == "/" ? std::string("/") : path_ + "/";
  path += EscapePointerToken(token);
  return ContentValue(document_, node, std::move(path));
}

void ContentValue::ThrowWrongType(std::string_view expected) const {
  throw Error(fmt::format("expected {}, got {}", expected, node_->type_name()));
}

void ContentValue::ThrowUnknownName(const std::string& text, const std::vector<std::string_view>& known) const {
  throw Error(fmt::format("unknown name \"{}\" (expected one of: {})", text, fmt::join(known, ", ")));
}

bool ContentValue::IsNull() const { return node_->is_null(); }
bool ContentValue::IsObject() const { return node_->is_object(); }
bool ContentValue::IsArray() const { return node_->is_array(); }
bool ContentValue::IsString() const { return node_->is_string(); }
bool ContentValue::IsNumber() const { return node_->is_number(); }
bool ContentValue::IsBool() const { return node_->is_boolean(); }

std::string ContentValue::AsString() const {
  if (!node_->is_string()) ThrowWrongType("string");
  return node_->get<std::string>();
}

bool ContentValue::AsBool() const {
  if (!node_->is_boolean()) ThrowWrongType("boolean");
  return node_->get<bool>();
}

// The float test comes first, so 3.0 and 1e3 are refused although their values are whole.
int ContentValue::AsInt() const {
  if (node_->is_number_float()) throw Error("expected integer, got fractional number");
  if (!node_->is_number()) ThrowWrongType("integer");
  // The parser stores non-negative literals as unsigned. Comparing in 64 bits before the cast lets
  // 3000000000 be refused instead of wrapping to a negative int.
  if (node_->is_number_unsigned()) {
    const auto value = node_->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
      throw Error(fmt::format("integer {} is out of range", value));
    }
    return static_cast<int>(value);
  }
  const auto value = node_->get<std::int64_t>();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    throw Error(fmt::format("integer {} is out of range", value));
  }
  return static_cast<int>(value);
}

// Both bounds are allowed; a wrong type or a value outside int fails in AsInt first.
int ContentValue::AsIntInRange(int min, int max) const {
  const int value = AsInt();
  if (value < min || value > max) {
    throw Error(fmt::format("must be between {} and {}, got {}", min, max, value));
  }
  return value;
}

float ContentValue::AsFloat() const {
  if (!node_->is_number()) ThrowWrongType("number");
  const auto value = static_cast<float>(node_->get<double>());
  // Tested after the narrowing, because 1e39 fits a double but not a float.
  if (!std::isfinite(value)) throw Error("number is out of range");
  return value;
}

float ContentValue::AsFloatInRange(float min, float max) const {
  const float value = AsFloat();
  if (value < min || value > max) {
    throw Error(
        fmt::format("must be between {} and {}, got {}", FormatNumber(min), FormatNumber(max), FormatNumber(value)));
  }
  return value;
}

glm::vec3 ContentValue::AsVec3() const {
  if (!node_->is_array()) ThrowWrongType("array of 3 numbers");
  if (node_->size() != 3) throw Error(fmt::format("expected 3 numbers, got {}", node_->size()));
  // Reading through ContentArray gives each item its own path, so a bad second number is reported
  // at index 1 and not at the whole array.
  const ContentArray items(*this);
  return {items[0].AsFloat(), items[1].AsFloat(), items[2].AsFloat()};
}

glm::quat ContentValue::AsQuat() const {
  if (!node_->is_array()) ThrowWrongType("array of 4 numbers");
  if (node_->size() != 4) throw Error(fmt::format("expected 4 numbers, got {}", node_->size()));
  const ContentArray items(*this);
  // glm::quat's constructor takes w first.
  const glm::quat q(items[3].AsFloat(), items[0].AsFloat(), items[1].AsFloat(), items[2].AsFloat());
  const float length = glm::length(q);
  // Guards the division below. Written as a negated test so that a NaN length would be refused
  // too.
  if (!(length > 1e-6f)) throw Error("quaternion has zero length");
  return q / length;
}

glm::vec4 ContentValue::AsColour() const {
  if (node_->is_string()) {
    const std::string text = node_->get<std::string>();
    if ((text.size() == 7 || text.size() == 9) && text[0] == '#') {
      // Starts with every channel at 1, so the six-digit form, which fills only three, keeps alpha
      // at 1.
      glm::vec4 colour(1.0f);
      bool valid = true;
      // Each channel takes two digits after the '#': a size of 7 gives channels 0 to 2, a size of
      // 9 gives 0 to 3. "#FF8000" reads as 255, 128 and 0, so about (1, 0.502, 0, 1).
      for (std::size_t channel = 0; channel * 2 + 1 < text.size(); ++channel) {
        const int high = HexDigit(text[1 + channel * 2]);
        const int low = HexDigit(text[2 + channel * 2]);
        // The loop carries on after a bad digit, but the colour it fills is then dropped and the
        // error below is thrown.
        if (high < 0 || low < 0) valid = false;
        colour[static_cast<glm::length_t>(channel)] = static_cast<float>(high * 16 + low) / 255.0f;
      }
      if (valid) return colour;
    }
    throw Error(fmt::format("expected colour \"#RRGGBB\" or \"#RRGGBBAA\", got \"{}\"", text));
  }
  if (!node_->is_array()) ThrowWrongType("colour (array of 3 or 4 numbers, or \"#RRGGBB\")");
  if (node_->size() != 3 && node_->size() != 4) {
    throw Error(fmt::format("expected 3 or 4 numbers, got {}", node_->size()));
  }
  const ContentArray items(*this);
  glm::vec4 colour(1.0f);
  for (std::size_t i = 0; i < items.Size(); ++i) {
    // Numbers are taken as written, without the division by 255 that the hex form gets.
    colour[static_cast<glm::length_t>(i)] = items[i].AsFloat();
  }
  return colour;
}

ContentObject ContentValue::AsObject() const {
  if (!node_->is_object()) ThrowWrongType("object");
  return ContentObject(*this);
}

// With the default minSize of 0 an empty array passes.
ContentArray ContentValue::AsArray(std::size_t minSize) const {
  if (!node_->is_array()) ThrowWrongType("array");
  if (node_->size() < minSize) {
    throw Error(
        fmt::format("must hold at least {} {}, got {}", minSize, minSize == 1 ? "item" : "items", node_->size()));
  }
  return ContentArray(*this);
}

// ---- ContentObject --------------------------------------------------------

ContentObject::ContentObject(ContentValue value)
    : value_(std::move(value)), read_(std::make_shared<std::set<std::string, std::less<>>>()) {}

// Does not mark the member as read, so one that is only tested here is still reported by
// RejectUnknownMembers.
bool ContentObject::Has(std::string_view name) const {
  return value_.node_->find(std::string(name)) != value_.node_->end();
}

// The one lookup behind the named getters; it marks the member as read before any conversion. A
// member holding null counts as present, so the getters with a fallback then throw a type error
// instead of using the fallback.
std::optional<ContentValue> ContentObject::Optional(std::string_view name) const {
  const auto it = value_.node_->find(std::string(name));
  if (it == value_.node_->end()) return std::nullopt;
  read_->emplace(name);
  return value_.Child(&*it, name);
}

ContentValue ContentObject::Required(std::string_view name) const {
  auto value = Optional(name);
  if (!value) {
    // Child serves here only to build the path the member would have had; the object's own node is
    // a placeholder.
    throw ContentError(value_.File(), value_.Child(value_.node_, name).Path(), "missing member");
  }
  return *std::move(value);
}

std::string ContentObject::String(std::string_view name) const { return Required(name).AsString(); }
// The fallback covers an absent member only; one of the wrong type still throws. The other getters
// with a fallback work the same way.
std::string ContentObject::String(std::string_view name, std::string fallback) const {
  const auto value = Optional(name);
  return value ? value->AsString() : std::move(fallback);
}
bool ContentObject::Bool(std::string_view name) const { return Required(name).AsBool(); }
bool ContentObject::Bool(std::string_view name, bool fallback) const {
  const auto value = Optional(name);
  return value ? value->AsBool() : fallback;
}
int ContentObject::Int(std::string_view name) const { return Required(name).AsInt(); }
int ContentObject::Int(std::string_view name, int fallback) const {
  const auto value = Optional(name);
  return value ? value->AsInt() : fallback;
}
float ContentObject::Float(std::string_view name) const { return Required(name).AsFloat(); }
float ContentObject::Float(std::string_view name, float fallback) const {
  const auto value = Optional(name);
  return value ? value->AsFloat() : fallback;
}
glm::vec3 ContentObject::Vec3(std::string_view name) const { return Required(name).AsVec3(); }
glm::vec3 ContentObject::Vec3(std::string_view name, glm::vec3 fallback) const {
  const auto value = Optional(name);
  return value ? value->AsVec3() : fallback;
}
glm::quat ContentObject::Quat(std::string_view name) const { return Required(name).AsQuat(); }
glm::vec4 ContentObject::Colour(std::string_view name) const { return Required(name).AsColour(); }
glm::vec4 ContentObject::Colour(std::string_view name, glm::vec4 fallback) const {
  const auto value = Optional(name);
  return value ? value->AsColour() : fallback;
}

// Marks only this member as read in the parent. The returned object keeps its own record and needs
// its own RejectUnknownMembers call.
ContentObject ContentObject::Object(std::string_view name) const { return Required(name).AsObject(); }

ContentArray ContentObject::Array(std::string_view name, std::size_t minSize) const {
  return Required(name).AsArray(minSize);
}

ContentArray ContentObject::OptionalArray(std::string_view name) const {
  // Static because the returned array keeps a raw pointer to it, and the shared document does not
  // own this node.
  static const Json kEmptyArray = Json::array();
  const auto value = Optional(name);
  if (value) return value->AsArray();
  return ContentArray(value_.Child(&kEmptyArray, name));
}

// After this call RejectUnknownMembers finds nothing to report, which suits objects whose member
// names are free-form keys.
std::vector<std::pair<std::string, ContentValue>> ContentObject::Members() const {
  std::vector<std::pair<std::string, ContentValue>> members;
  members.reserve(value_.node_->size());
  for (auto it = value_.node_->begin(); it != value_.node_->end(); ++it) {
    read_->insert(it.key());
    members.emplace_back(it.key(), value_.Child(&it.value(), it.key()));
  }
  return members;
}

// Checks this object only, not nested ones. If just "speed" was read from a root that also holds
// "sped", the error is placed at "/sped".
void ContentObject::RejectUnknownMembers() const {
  for (auto it = value_.node_->begin(); it != value_.node_->end(); ++it) {
    if (read_->find(it.key()) == read_->end()) {
      throw value_.Child(&it.value(), it.key()).Error("unknown member");
    }
  }
}

// ---- ContentArray ---------------------------------------------------------

ContentArray::ContentArray(ContentValue value) : value_(std::move(value)) {}

std::size_t ContentArray::Size() const { return value_.node_->size(); }

ContentValue ContentArray::operator[](std::size_t index) const {
  // Indexing a const JSON array past its end is undefined in nlohmann, so the bound is checked
  // first.
  if (index >= Size()) {
    throw value_.Error(fmt::format("index {} is past the end ({} items)", index, Size()));
  }
  return value_.Child(&(*value_.node_)[index], std::to_string(index));
}

std::vector<ContentValue> ContentArray::Items() const {
  std::vector<ContentValue> items;
  items.reserve(Size());
  for (std::size_t i = 0; i < Size(); ++i) items.push_back((*this)[i]);
  return items;
}

// ---- documents ------------------------------------------------------------

ContentValue ParseContent(std::string_view text, std::string fileName) {
  auto document = std::make_shared<detail::ContentDocument>();
  document->file = std::move(fileName);
  // The parser keeps one of two members of the same name without a word; an
  // author who wrote both meant something the file does not say.
  std::vector<std::set<std::string>> memberNames;
  std::optional<std::string> duplicate;
  // Keeps one name set per open object, innermost last, so the same name in a nested object is no
  // duplicate: {"a":{"b":1},"b":2} passes. Only the first duplicate is kept, and returning true
  // lets the parser keep each value.
  const Json::parser_callback_t noteMembers = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) memberNames.emplace_back();
    if (event == Json::parse_event_t::object_end && !memberNames.empty()) memberNames.pop_back();
    if (event == Json::parse_event_t::key && !memberNames.empty() && !duplicate &&
        !memberNames.back().insert(parsed.get<std::string>()).second) {
      duplicate = parsed.get<std::string>();
    }
    return true;
  };
  try {
    document->root = Json::parse(text.begin(), text.end(), noteMembers);
  } catch (const nlohmann::json::parse_error& error) {
    // error.byte counts the characters read up to the fault; nlohmann's own
    // column is unreliable for iterator input, so count lines here.
    const std::size_t read = std::min<std::size_t>(error.byte, text.size());
    const std::size_t lineStart = read == 0 ? 0 : text.rfind('\n', read - 1);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + read, '\n'));
    const std::size_t column = lineStart == std::string_view::npos ? read : read - lineStart - 1;
    // Keep nlohmann's description of the fault: the text after "column N: ".
    std::string message = error.what();
    const auto columnAt = message.find("column ");
    const auto detailAt = columnAt == std::string::npos ? std::string::npos : message.find(": ", columnAt);
    // If either marker is missing, the whole message is kept.
    if (detailAt != std::string::npos) message = message.substr(detailAt + 2);
    throw ContentError(document->file, "/",
                       fmt::format("malformed JSON at line {}, column {}: {}", line, column, message));
  } catch (const nlohmann::json::out_of_range&) {
    // A number beyond what a double holds (1e9999) parses as JSON but not as a value.
    throw ContentError(document->file, "/", "malformed JSON: a number is too large");
  }
  // Reported after the parse, so a syntax error anywhere in the text takes precedence.
  if (duplicate)
    throw ContentError(document->file, "/", fmt::format("member \"{}\" appears twice in one object", *duplicate));
  // Taken before document is moved from; the move hands over ownership only, so the address stays
  // good.
  const Json* root = &document->root;
  return ContentValue(std::move(document), root, "/");
}

ContentValue ReadContentFile(const std::filesystem::path& file) {
  // Binary mode keeps the bytes as they are on disk, without newline translation.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw ContentError(file.string(), "/", fmt::format("cannot open file: {}", std::strerror(errno)));
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    throw ContentError(file.string(), "/", fmt::format("cannot read file: {}", std::strerror(errno)));
  }
  return ParseContent(text.str(), file.string());
}

}  // namespace tavro::engine
