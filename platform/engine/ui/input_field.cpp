#include "platform/engine/ui/input_field.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tavro::engine {

namespace {

// Length in bytes of the UTF-8 character starting at text[at]; a stray byte
// counts as a character of its own so that malformed input cannot stall.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  return std::min(length, text.size() - at);
}

bool IsDigit(std::string_view character) { return character.size() == 1 && character[0] >= '0' && character[0] <= '9'; }

bool IsAsciiLetter(std::string_view character) {
  if (character.size() != 1) return false;
  const char c = character[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `character` may follow `accepted` in a field of type `type`.
bool Accepts(ContentType type, std::string_view accepted, std::string_view character) {
  switch (type) {
    case ContentType::Standard:
    case ContentType::Password: return true;
    case ContentType::Pin: return IsDigit(character);
    case ContentType::Alphanumeric: return IsDigit(character) || IsAsciiLetter(character);
    case ContentType::IntegerNumber: return IsDigit(character) || (character == "-" && accepted.empty());
    case ContentType::DecimalNumber:
      return IsDigit(character) || (character == "-" && accepted.empty()) ||
             (character == "." && accepted.find('.') == std::string_view::npos);
  }
  return false;
}

}  // namespace

std::string InputField::Filter(std::string_view text) const {
  std::string accepted;
  int count = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = CharacterLength(text, at);
    const std::string_view character = text.substr(at, length);
    at += length;
    if (!Accepts(contentType_, accepted, character)) continue;
    if (characterLimit_ > 0 && count == characterLimit_) break;
    accepted.append(character);
    ++count;
  }
  return accepted;
}

void InputField::Apply(std::string_view text, bool notify) {
  std::string filtered = Filter(text);
  if (filtered == text_) return;
  text_ = std::move(filtered);
  // Handlers get a copy: one of them may change the text again.
  if (notify) onValueChanged.Raise(std::string(text_));
}

void InputField::SetText(std::string_view text) { Apply(text, true); }
void InputField::SetTextWithoutNotify(std::string_view text) { Apply(text, false); }

void InputField::SetCharacterLimit(int limit) { characterLimit_ = std::max(limit, 0); }

std::string InputField::displayText() const {
  if (contentType_ != ContentType::Password && contentType_ != ContentType::Pin) return text_;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text_.size(); at += CharacterLength(text_, at)) ++characters;
  return std::string(characters, kMaskCharacter);
}

bool InputField::Edit(std::string_view text) {
  if (!CanBeOperated()) return false;
  SetText(text);
  return true;
}

bool InputField::Submit() {
  if (!CanBeOperated()) return false;
  // Both events report the text as confirmed, even when an onSubmit handler
  // clears the field (a chat line that was sent).
  const std::string submitted = text_;
  onSubmit.Raise(submitted);
  onEndEdit.Raise(submitted);
  return true;
}

bool InputField::EndEdit() {
  if (!CanBeOperated()) return false;
  onEndEdit.Raise(std::string(text_));
  return true;
}

}  // namespace tavro::engine
