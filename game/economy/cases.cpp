/*
 * Runs the opening of a case, from the backend unlock through the reel and its sounds to the won
 * item, and separately shows the odds of a case. Fill puts decoys in the reel, OpenCase requests
 * the unlock, and Revealed places the real item and schedules the rest through Later. Two members
 * keep overlapping work apart: unlocking_ blocks a second request while one is pending, and
 * opening_ numbers each attempt so that delayed steps of an older one lapse. Odds are cached by
 * case id, and oddsFor_ tells whether an answer is still wanted.
 */
#include "game/economy/cases.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "game/account/backend.h"
#include "game/economy/case_element.h"
#include "game/economy/case_odds_element.h"
#include "game/economy/launcher_panels.h"
#include "game/items/item.h"
#include "game/items/items_database.h"
#include "game/match/sound_table.h"
#include "game/match/translate_key.h"
#include "platform/engine/audio/audio_source.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game {

Cases& Cases::Create(engine::Device& device, engine::GameObject& parent) {
  engine::GameObject& root = device.CreateObject("Cases", &parent);
  auto& cases = root.AddComponent<Cases>();
  auto& widgets = engine::WidgetRegistry::On(root);
  engine::GameObject& panel = widgets.AddObject("casePanel");
  cases.casePanel = panel;
  cases.caseLoading = widgets.AddObject("caseLoading", &panel);
  engine::GameObject& fill = widgets.AddObject("caseFill", &panel);
  cases.caseFill = fill;
  for (std::size_t i = 0; i < kDecoyCells; ++i) {
    cases.otherElements.emplace_back(CaseElement::Create(device, fill, "otherElement"));
  }
  widgets.RegisterArray("otherElements", cases.otherElements);
  cases.wonElement = CaseElement::Create(device, fill, "wonElement");
  widgets.Register("wonElement", cases.wonElement);

  engine::GameObject& won = widgets.AddObject("wonItemPanel");
  cases.wonItemPanel = won;
  cases.wonItemIcon = widgets.Add<engine::Image>("wonItemIcon", &won);
  cases.wonItemName = widgets.Add<engine::Text>("wonItemName", &won);
  cases.wonItemQuality = widgets.Add<engine::Image>("wonItemQuality", &won);
  cases.nextCaseButton = widgets.Add<engine::Button>("nextCaseButton", &won);
  cases.closeItemButton = widgets.Add<engine::Button>("closeItemButton", &won);
  // The subscriptions are stored in the component, which the handlers capture by reference.
  cases.buttons_.push_back(cases.nextCaseButton->onClick.Subscribe([&cases] { cases.OpenNextCase(); }));
  cases.buttons_.push_back(cases.closeItemButton->onClick.Subscribe([&cases] { cases.CloseItemPanel(); }));

  engine::GameObject& odds = widgets.AddObject("caseOdds");
  cases.caseOdds = odds;
  cases.caseOddsHeader = widgets.Add<engine::Text>("caseOddsHeader", &odds);

  cases.caseOpenAudioSource = root.AddComponent<engine::AudioSource>();
  widgets.Register("caseOpenAudioSource", cases.caseOpenAudioSource);
  const SoundTable& sounds = SoundTable::Of(device);
  // The order of kClipNames matters, because the sound sequence picks clips by index: 0 to 2 for
  // the spin and 3 to 5 for the reveal.
  for (const char* name : kClipNames) cases.caseOpenAudioClips.push_back(sounds.FindClip(name));

  panel.SetActive(false);
  won.SetActive(false);
  odds.SetActive(false);
  return cases;
}

Cases* Cases::Instance(engine::Device& device) { return device.world().FindObjectOfType<Cases>(true); }

void Cases::Fill(const Case* currentCase) {
  if (currentCase == nullptr) return;
  // Remembered even when the case has no content, so that OpenNextCase knows which case to look
  // for.
  lastOpenedCase = currentCase;
  const auto& content = currentCase->content;
  if (content.empty()) return;
  const ItemsDatabase& items = ItemsDatabase::Current();
  for (const auto& cell : otherElements) {
    if (!cell) continue;
    // The upper bound has to be exclusive, as the pick indexes content directly: five items allow
    // 0 to 4. Cells are drawn independently, so the same decoy can appear more than once, and the
    // odds play no part.
    const int pick = engine::RandomRange(device().Random(), 0, static_cast<int>(content.size()));
    const Item& decoy = *content[static_cast<std::size_t>(pick)];
    cell->Setup(decoy, items.GetQualityColor(decoy.Quality()));
  }
}

void Cases::OpenCase(const std::string& itemInstance) {
  if (unlocking_) return;
  unlocking_ = true;
  // Raising the number cancels the earlier attempt's pending steps without tracking them. If
  // attempt 3 still has a sound waiting when this becomes 4, Later finds 3 != 4 and skips it.
  const std::uint64_t opening = ++opening_;
  wonItem_ = nullptr;
  SetActive(casePanel, true);
  SetActive(caseLoading, true);
  SetActive(caseFill, false);
  // The answer may arrive after this component is destroyed, so both callbacks go through a handle
  // and check it.
  engine::Handle<Cases> self(*this);
  Backend::Client().UnlockContainer(
      itemInstance,
      [self, opening](std::vector<backend::ItemInstance> granted) {
        if (Cases* cases = self.Get()) cases->Revealed(opening, granted);
      },
      [self, itemInstance](const backend::BackendError& error) {
        spdlog::error("Cant open case");
        spdlog::debug("Cant open case {}: {} {}", itemInstance, error.code, error.message);
        Cases* cases = self.Get();
        if (cases == nullptr) return;
        // Clearing the flag on failure lets the player try again; otherwise every later OpenCase
        // would return at once.
        cases->unlocking_ = false;
        SetActive(cases->casePanel, false);
      });
}

void Cases::Revealed(std::uint64_t opening, const std::vector<backend::ItemInstance>& granted) {
  // Cleared as soon as the answer is in, not when the reel ends, so another case can be opened
  // during the animation. The steps of this one then lapse by their number.
  unlocking_ = false;
  // The inventory is reloaded before the item is looked up, so it is also refreshed when the
  // granted item cannot be shown.
  Backend::LoadInventory();
  // Only the first granted item is revealed, and an empty grant is treated like an item the
  // catalogue does not know.
  const Item* won = granted.empty() ? nullptr : ItemsDatabase::Current().GetItem(granted.front().itemId);
  if (won == nullptr) {
    // Nothing the catalogue can draw came out: there is no item to reveal.
    spdlog::error("Cant show the opened case's item {}", granted.empty() ? "(none)" : granted.front().itemId);
    SetActive(casePanel, false);
    return;
  }
  wonItem_ = won;
  SetupWonItem(*won);
  SetActive(caseLoading, false);
  SetActive(caseFill, true);
  StartCaseSound(opening, *won);
  // The reel closes after caseOpenTime, counted from the reveal and independently of the sounds,
  // whose steps run on their own delays.
  Later(caseOpenTime, opening, [won](Cases& cases) {
    SetActive(cases.casePanel, false);
    cases.OpenItemPanel(*won);
  });
}

// Runs a step after a delay, provided the component still exists and no newer opening has begun.
// Negative delays become zero, which matters where a delay is computed as a difference.
void Cases::Later(float seconds, std::uint64_t opening, std::function<void(Cases&)> step) {
  engine::Handle<Cases> self(*this);
  device().Delay(std::max(seconds, 0.0f), [self, opening, step = std::move(step)] {
    Cases* cases = self.Get();
    if (cases != nullptr && cases->opening_ == opening) step(*cases);
  });
}

// Maps quality to one of three reveal clips. Covert, Rare and Contraband leave the switch and get
// 5, as would a value outside the listed ones.
std::size_t Cases::RevealClipIndex(Item::QualityName quality) {
  switch (quality) {
    case Item::QualityName::Custom:
    case Item::QualityName::Industrial: return 3;
    case Item::QualityName::Special:
    case Item::QualityName::Restiracted:
    case Item::QualityName::Classified: return 4;
    case Item::QualityName::Covert:
    case Item::QualityName::Rare:
    case Item::QualityName::Contraband: break;
  }
  return 5;
}

void Cases::PlayCaseClip(std::size_t index, bool loop) {
  // A missing source, index or clip returns before anything is touched, so whatever is already
  // playing carries on.
  if (!caseOpenAudioSource || index >= caseOpenAudioClips.size() || !caseOpenAudioClips[index]) return;
  caseOpenAudioSource->SetLoop(loop);
  caseOpenAudioSource->SetClip(caseOpenAudioClips[index]);
  caseOpenAudioSource->Play();
}

void Cases::StartCaseSound(std::uint64_t opening, const Item& won) {
  auto length = [this](std::size_t index) {
    // A missing clip counts as zero seconds, so the chain goes on to the next step without waiting
    // for it.
    return index < caseOpenAudioClips.size() && caseOpenAudioClips[index] ? caseOpenAudioClips[index]->length : 0.0f;
  };
  const float slowLength = length(2);
  const std::size_t reveal = RevealClipIndex(won.Quality());
  PlayCaseClip(0, false);
  Later(length(0), opening, [opening, reveal, slowLength](Cases& spin) {
    // This clip loops, since the wait that follows is a set delay and not the clip's length; the
    // next clip replaces it.
    spin.PlayCaseClip(1, true);
    spin.Later(spin.caseOpenDelayBeforeFinish, opening, [opening, reveal, slowLength](Cases& slow) {
      slow.PlayCaseClip(2, false);
      slow.Later(slowLength - slow.caseOpenDelayBeforeObject, opening,
                 [reveal](Cases& shown) { shown.PlayCaseClip(reveal, false); });
    });
  });
}

void Cases::OpenNextCase() {
  // Checked before the panel is closed, so a press during a pending unlock changes nothing on
  // screen.
  if (unlocking_) return;
  CloseItemPanel();
  const Case* next = GetNextCase();
  if (next == nullptr) {
    if (LauncherPanels* panels = LauncherPanels::Instance(device())) panels->OpenPanel(LauncherPanel::Shop);
    return;
  }
  Fill(next);
  // Opening needs an owned instance of the case, not just its catalogue entry; without one the
  // item panel stays closed and no unlock is requested.
  if (const auto instance = Backend::GetItemInstanceId(next->ServerId())) OpenCase(*instance);
}

const Case* Cases::GetNextCase() const {
  if (lastOpenedCase == nullptr) return nullptr;
  // Looks the case up by name again in the current catalogue instead of returning the stored
  // pointer.
  return ItemsDatabase::Current().GetCase(lastOpenedCase->Name());
}

void Cases::OpenItemPanel(const Item& item) {
  SetActive(wonItemPanel, true);
  if (wonItemName) wonItemName->SetText(item.Name());
  if (wonItemIcon) wonItemIcon->SetSprite(item.Icon());
  if (wonItemQuality) wonItemQuality->SetColor(ItemsDatabase::Current().GetQualityColor(item.Quality()));
}

void Cases::SetupWonItem(const Item& item) {
  if (wonElement) wonElement->Setup(item, ItemsDatabase::Current().GetQualityColor(item.Quality()));
}

void Cases::CloseItemPanel() { SetActive(wonItemPanel, false); }

// --- Odds ----------------------------------------------------------------------

std::string Cases::ChanceText(double chance) { return fmt::format("{:.2f}%", chance * 100.0); }

void Cases::ShowOdds(const Case& shownCase) {
  // Set before anything is requested, because the callbacks compare against it to tell whether
  // this case is still the selected one.
  oddsFor_ = shownCase.ServerId();
  SetActive(caseOdds, true);
  if (caseOddsHeader) caseOddsHeader->SetText(TranslateKey(device(), "CASE ODDS"));
  if (const auto known = oddsByCase_.find(oddsFor_); known != oddsByCase_.end()) {
    ShowOddsRows(known->second);
    return;
  }
  // Clears the previous case's rows while the answer is awaited, so they do not stand under the
  // new selection.
  ShowOddsRows({});
  engine::Handle<Cases> self(*this);
  const std::string asked = oddsFor_;
  Backend::Client().GetContainerOdds(
      asked,
      [self, asked](std::vector<backend::ContainerOdd> odds) {
        Cases* cases = self.Get();
        if (cases == nullptr) return;
        const auto& kept = cases->oddsByCase_[asked] = std::move(odds);
        // An answer for a case no longer selected is kept but not shown.
        if (cases->oddsFor_ == asked) cases->ShowOddsRows(kept);
      },
      [self, asked](const backend::BackendError& error) {
        spdlog::error("Cant load case odds");
        spdlog::debug("Cant load case odds of {}: {} {}", asked, error.code, error.message);
        Cases* cases = self.Get();
        // A failed request closes the panel only if its case is still selected. Nothing is cached
        // on failure, so showing the case again asks again.
        if (cases != nullptr && cases->oddsFor_ == asked) cases->HideOdds();
      });
}

void Cases::HideOdds() {
  // With the id cleared, an answer that arrives after closing no longer matches and is stored
  // without reopening the rows.
  oddsFor_.clear();
  ShowOddsRows({});
  SetActive(caseOdds, false);
}

void Cases::ShowOddsRows(const std::vector<backend::ContainerOdd>& odds) {
  // Hides all rows first and then shows as many as needed. Rows are kept for reuse, so going from
  // eight odds to three leaves five hidden.
  for (const auto& row : caseOddsRows) {
    if (row) row->gameObject().SetActive(false);
  }
  const ItemsDatabase& items = ItemsDatabase::Current();
  for (std::size_t i = 0; i < odds.size(); ++i) {
    // The index rises by one each time, so the list is never more than one row short and a single
    // append is enough.
    if (i == caseOddsRows.size()) caseOddsRows.emplace_back(CaseOddsElement::Create(device(), *caseOdds));
    CaseOddsElement& row = *caseOddsRows[i];
    row.gameObject().SetActive(true);
    const backend::ContainerOdd& odd = odds[i];
    // The id stands in for the name when the catalogue has no such item.
    std::string name = odd.itemId;
    if (const Item* item = items.GetItem(odd.itemId)) name = item->Name();
    if (!odd.currency.empty()) {
      const std::string coins = fmt::format("{} {}", odd.amount, odd.currency);
      // An entry can hold an item, currency or both: a name of "Knife" with 50 of "GC" reads
      // "Knife + 50 GC", and with an empty item id just "50 GC".
      name = name.empty() ? coins : name + " + " + coins;
    }
    row.itemName->SetText(name);
    // Chances are fractions of one, so 0.0064 is shown as "0.64%".
    row.chance->SetText(ChanceText(odd.chance));
  }
  // Registered after the loop so that rows created in this call are included.
  if (caseOdds) engine::WidgetRegistry::On(gameObject()).RegisterArray("caseOddsRows", caseOddsRows);
}

}  // namespace tavro::game
