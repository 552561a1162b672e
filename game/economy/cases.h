#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/items/item.h"
#include "platform/backend/records.h"
#include "platform/engine/audio/audio_clip.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class AudioSource;
class Button;
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class Case;
class CaseElement;
class CaseOddsElement;

// The case-opening screen: the backend unlocks an owned case and decides
// what comes out; the screen spins a reel of decoys from the case's content,
// plays the opening sounds and then shows the granted item. The odds list
// shows, before opening, what the selected case can give and how likely each is.
class Cases : public engine::Component {
 public:
  static constexpr std::size_t kDecoyCells = 20;
  // Clip names of the opening: start, spinning loop, slowing, then the reveal
  // for common, rare and legendary qualities.
  static constexpr const char* kClipNames[] = {"Case Start",         "Case Spin",        "Case Slow",
                                               "Case Reveal Common", "Case Reveal Rare", "Case Reveal Legendary"};

  engine::Handle<engine::GameObject> casePanel;
  engine::Handle<engine::GameObject> caseFill;
  engine::Handle<engine::GameObject> caseLoading;
  std::vector<engine::Handle<CaseElement>> otherElements;
  engine::Handle<CaseElement> wonElement;
  engine::Handle<engine::GameObject> wonItemPanel;
  engine::Handle<engine::Image> wonItemIcon;
  engine::Handle<engine::Text> wonItemName;
  engine::Handle<engine::Image> wonItemQuality;
  engine::Handle<engine::Button> nextCaseButton;
  engine::Handle<engine::Button> closeItemButton;
  engine::Handle<engine::AudioSource> caseOpenAudioSource;
  std::vector<std::optional<engine::AudioClip>> caseOpenAudioClips;
  float caseOpenDelayBeforeFinish = 3.0f;
  float caseOpenDelayBeforeObject = 0.5f;
  float caseOpenTime = 6.0f;
  const Case* lastOpenedCase = nullptr;
  // The odds of the selected case, one row per possible outcome.
  engine::Handle<engine::GameObject> caseOdds;
  engine::Handle<engine::Text> caseOddsHeader;
  std::vector<engine::Handle<CaseOddsElement>> caseOddsRows;

  // Builds the screen (its panels hidden) under parent.
  static Cases& Create(engine::Device& device, engine::GameObject& parent);
  static Cases* Instance(engine::Device& device);

  void Fill(const Case* currentCase);
  // Unlocks the owned case instance; nothing while an unlock is in flight.
  void OpenCase(const std::string& itemInstance);
  void OpenNextCase();
  [[nodiscard]] const Case* GetNextCase() const;
  void OpenItemPanel(const Item& item);
  void SetupWonItem(const Item& item);
  void CloseItemPanel();
  [[nodiscard]] bool Unlocking() const { return unlocking_; }
  // The item the last unlock granted, once it is known.
  [[nodiscard]] const Item* WonItem() const { return wonItem_; }

  // Lists the case's odds, asking the backend the first time a case is shown
  // (a case's odds stay as the first answer gave them); HideOdds clears the list.
  void ShowOdds(const Case& shownCase);
  void HideOdds();
  void ShowOddsRows(const std::vector<backend::ContainerOdd>& odds);

  // The reveal clip of a quality: 3 common, 4 rare, 5 legendary.
  [[nodiscard]] static std::size_t RevealClipIndex(Item::QualityName quality);
  // "12.50%": a chance from 0 to 1 as a percentage with two decimals.
  [[nodiscard]] static std::string ChanceText(double chance);

 private:
  void Revealed(std::uint64_t opening, const std::vector<backend::ItemInstance>& granted);
  void StartCaseSound(std::uint64_t opening, const Item& won);
  void PlayCaseClip(std::size_t index, bool loop);
  // Runs step after `seconds` when this is still the opening in progress.
  void Later(float seconds, std::uint64_t opening, std::function<void(Cases&)> step);

  bool unlocking_ = false;
  // Counts openings, so that a late timer of an earlier opening does nothing.
  std::uint64_t opening_ = 0;
  const Item* wonItem_ = nullptr;
  std::string oddsFor_;
  std::map<std::string, std::vector<backend::ContainerOdd>, std::less<>> oddsByCase_;
  std::vector<engine::Subscription> buttons_;
};

}  // namespace tavro::game
