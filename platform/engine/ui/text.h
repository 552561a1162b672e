#pragma once

#include <string>
#include <utility>

#include "platform/engine/handle.h"
#include "platform/engine/ui/graphic.h"

namespace tavro::engine {

enum class TextAlignment {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

// A text label. Rich-text tags (<size=45>, <b>, <color=#RRGGBB>) are kept in
// the text exactly as written; the drawing side interprets them.
class Text : public Graphic {
 public:
  [[nodiscard]] const std::string& text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  [[nodiscard]] int fontSize() const { return fontSize_; }
  void SetFontSize(int size) { fontSize_ = size; }
  [[nodiscard]] TextAlignment alignment() const { return alignment_; }
  void SetAlignment(TextAlignment alignment) { alignment_ = alignment; }

 private:
  std::string text_;
  int fontSize_ = 14;
  TextAlignment alignment_ = TextAlignment::UpperLeft;
};

// Writes the text a handle names; nothing once it is gone.
inline void SetText(const Handle<Text>& text, std::string value) {
  if (text) text->SetText(std::move(value));
}

}  // namespace tavro::engine
