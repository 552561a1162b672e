#pragma once

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/ext/quaternion_float.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json_fwd.hpp>

#include "platform/engine/content/content_error.h"

// Typed, path-tracking access to a JSON content file. Every failure is a
// ContentError naming the file, the JSON pointer of the offending value and
// the reason, so an author can go straight to the fault.
//
//   auto root = ReadContentFile("content/maps/House.json").AsObject();
//   std::string name = root.String("mapName");
//   float speed = root.Float("speed", 1.0f);          // optional, default 1
//   MapType type = root.Enum("type", kMapTypeNames);  // by enumerator name
//   for (const ContentValue& p : root.Array("points", 10).Items()) ...
//   root.RejectUnknownMembers();                      // catches typos
namespace tavro::engine {

namespace detail {
struct ContentDocument;
}

class ContentObject;
class ContentArray;

// One entry of a name table for enumerations read by name.
template <class E>
struct EnumName {
  std::string_view name;
  E value;
};

// Any JSON value of a content file, with the place it was found.
class ContentValue {
 public:
  const std::string& File() const;
  const std::string& Path() const { return path_; }

  // An error located at this value, to throw for checks of the caller's own.
  ContentError Error(std::string reason) const;

  bool IsNull() const;
  bool IsObject() const;
  bool IsArray() const;
  bool IsString() const;
  bool IsNumber() const;
  bool IsBool() const;

  std::string AsString() const;
  bool AsBool() const;
  int AsInt() const;  // an integer literal within the range of int
  int AsIntInRange(int min, int max) const;
  float AsFloat() const;  // any number that fits a float
  float AsFloatInRange(float min, float max) const;
  glm::vec3 AsVec3() const;  // [x, y, z]
  glm::quat AsQuat() const;  // [x, y, z, w], normalised; zero length is an error
  // [r, g, b, a], [r, g, b] (alpha 1), "#RRGGBB" or "#RRGGBBAA".
  glm::vec4 AsColour() const;

  // The enumerator whose name equals this string, from a table of names.
  template <class Table>
  auto AsEnum(const Table& names) const -> decltype(std::begin(names)->value) {
    const std::string text = AsString();
    for (const auto& entry : names) {
      if (entry.name == text) return entry.value;
    }
    std::vector<std::string_view> known;
    for (const auto& entry : names) known.push_back(entry.name);
    ThrowUnknownName(text, known);
  }

  ContentObject AsObject() const;
  // An array holding at least minSize items.
  ContentArray AsArray(std::size_t minSize = 0) const;

 private:
  friend class ContentObject;
  friend class ContentArray;
  friend ContentValue ParseContent(std::string_view text, std::string fileName);

  ContentValue(std::shared_ptr<const detail::ContentDocument> document, const nlohmann::ordered_json* node,
               std::string path);

  ContentValue Child(const nlohmann::ordered_json* node, std::string_view token) const;
  [[noreturn]] void ThrowWrongType(std::string_view expected) const;
  [[noreturn]] void ThrowUnknownName(const std::string& text, const std::vector<std::string_view>& known) const;

  std::shared_ptr<const detail::ContentDocument> document_;
  const nlohmann::ordered_json* node_;
  std::string path_;
};

// A JSON object that remembers which members were read, so that
// RejectUnknownMembers() can report the first member nobody asked for.
class ContentObject {
 public:
  const std::string& File() const { return value_.File(); }
  const std::string& Path() const { return value_.Path(); }
  const ContentValue& Value() const { return value_; }
  ContentError Error(std::string reason) const { return value_.Error(std::move(reason)); }

  bool Has(std::string_view name) const;
  ContentValue Required(std::string_view name) const;  // "missing member" when absent
  std::optional<ContentValue> Optional(std::string_view name) const;

  std::string String(std::string_view name) const;
  std::string String(std::string_view name, std::string fallback) const;
  bool Bool(std::string_view name) const;
  bool Bool(std::string_view name, bool fallback) const;
  int Int(std::string_view name) const;
  int Int(std::string_view name, int fallback) const;
  float Float(std::string_view name) const;
  float Float(std::string_view name, float fallback) const;
  glm::vec3 Vec3(std::string_view name) const;
  glm::vec3 Vec3(std::string_view name, glm::vec3 fallback) const;
  glm::quat Quat(std::string_view name) const;
  glm::vec4 Colour(std::string_view name) const;
  glm::vec4 Colour(std::string_view name, glm::vec4 fallback) const;

  template <class Table>
  auto Enum(std::string_view name, const Table& names) const {
    return Required(name).AsEnum(names);
  }
  template <class Table, class E>
  E Enum(std::string_view name, const Table& names, E fallback) const {
    const auto value = Optional(name);
    return value ? value->AsEnum(names) : fallback;
  }

  ContentObject Object(std::string_view name) const;
  ContentArray Array(std::string_view name, std::size_t minSize = 0) const;
  // An absent member reads as an empty array (then minSize must be 0).
  ContentArray OptionalArray(std::string_view name) const;

  // Every member in document order, all marked as read.
  std::vector<std::pair<std::string, ContentValue>> Members() const;

  // Throws "unknown member" at the first member that was never read.
  void RejectUnknownMembers() const;

 private:
  friend class ContentValue;
  explicit ContentObject(ContentValue value);

  ContentValue value_;
  std::shared_ptr<std::set<std::string, std::less<>>> read_;
};

class ContentArray {
 public:
  const std::string& File() const { return value_.File(); }
  const std::string& Path() const { return value_.Path(); }
  ContentError Error(std::string reason) const { return value_.Error(std::move(reason)); }

  std::size_t Size() const;
  ContentValue operator[](std::size_t index) const;
  std::vector<ContentValue> Items() const;

  // Applies read to every item, in order.
  template <class Read>
  auto Map(Read read) const {
    std::vector<decltype(read(std::declval<const ContentValue&>()))> out;
    const std::size_t count = Size();
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(read((*this)[i]));
    return out;
  }

 private:
  friend class ContentValue;
  friend class ContentObject;
  explicit ContentArray(ContentValue value);

  ContentValue value_;
};

// Parses text as the content file fileName; malformed JSON gives a
// ContentError at "/" with the line and column of the fault.
ContentValue ParseContent(std::string_view text, std::string fileName);

// Reads and parses a content file; the file's path as given names it.
ContentValue ReadContentFile(const std::filesystem::path& file);

}  // namespace tavro::engine
