#pragma once

#include <string>
#include <string_view>

#include "platform/engine/event.h"
#include "platform/engine/ui/selectable.h"

namespace tavro::engine {

// Which characters an input field accepts and whether it masks them.
enum class ContentType {
  Standard,       // anything
  IntegerNumber,  // digits, a leading '-'
  DecimalNumber,  // digits, one '.', a leading '-'
  Alphanumeric,   // ASCII letters and digits
  Password,       // anything, shown masked
  Pin,            // digits, shown masked
};

// A one-line text entry. Text is UTF-8; the character limit counts
// characters (code points), never splitting one.
class InputField : public Selectable {
 public:
  static constexpr char kMaskCharacter = '*';

  [[nodiscard]] const std::string& text() const { return text_; }
  // Drops the characters the content type refuses and cuts the rest to the
  // character limit; raises onValueChanged when the text changes.
  void SetText(std::string_view text);
  void SetTextWithoutNotify(std::string_view text);
  // The text as drawn: one mask character per character for passwords and PINs.
  [[nodiscard]] std::string displayText() const;

  // 0 means no limit; a negative limit counts as 0.
  [[nodiscard]] int characterLimit() const { return characterLimit_; }
  void SetCharacterLimit(int limit);
  [[nodiscard]] ContentType contentType() const { return contentType_; }
  void SetContentType(ContentType type) { contentType_ = type; }

  // What the player does, each only when the field can be operated; each
  // returns whether it was taken. Edit replaces the text as typed (filtered
  // as SetText); Submit confirms it (onSubmit, then onEndEdit); EndEdit
  // leaves the field without confirming (onEndEdit).
  bool Edit(std::string_view text);
  bool Submit();
  bool EndEdit();

  Event<const std::string&> onValueChanged;
  Event<const std::string&> onSubmit;
  Event<const std::string&> onEndEdit;

 private:
  [[nodiscard]] std::string Filter(std::string_view text) const;
  void Apply(std::string_view text, bool notify);

  std::string text_;
  int characterLimit_ = 0;
  ContentType contentType_ = ContentType::Standard;
};

}  // namespace tavro::engine
