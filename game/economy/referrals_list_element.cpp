/*
 * Builds one row of the referred-players list and fills it from a player's public data. Create
 * makes the widgets, Setup then writes them and stores the player id, and a press on the row's
 * button opens the profile of that id. LongDate turns the creation time into a written local date.
 */
#include "game/economy/referrals_list_element.h"

#include <array>
#include <chrono>

#include <fmt/format.h>

#include "game/economy/menu_sound.h"
#include "game/social/avatar_manager.h"
#include "game/social/messenger_calendar.h"
#include "game/social/profile.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

namespace {

// Indexed by std::chrono::weekday::c_encoding(), where 0 is Sunday, so the order must stay.
constexpr std::array<const char*, 7> kReferralWeekdays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kReferralMonths{"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};

}  // namespace

ReferralsListElement& ReferralsListElement::Create(engine::Device& device, engine::GameObject& parent) {
  engine::GameObject& row = device.CreateObject("referralsListElement", &parent);
  auto& element = row.AddComponent<ReferralsListElement>();
  auto& widgets = engine::WidgetRegistry::On(row);
  element.number = widgets.Add<engine::Text>("number");
  element.name = widgets.Add<engine::Text>("name");
  element.date = widgets.Add<engine::Text>("date");
  element.icon = widgets.Add<engine::Image>("icon");
  element.button = widgets.Add<engine::Button>("button");
  // The lambda reads the id when pressed, so Setup can run after the subscription is made.
  element.pressed_ = element.button->onClick.Subscribe([&element] { element.OpenProfile(); });
  return element;
}

void ReferralsListElement::Setup(const backend::PublicPlayer& player, int position) {
  id = player.playerId;
  name->SetText(player.displayName);
  number->SetText("#" + std::to_string(position));
  date->SetText(LongDate(player.created, MessengerCalendar::Of(device()).LocalOffset()));
  AvatarManager::Show(device(), icon, player.avatarUrl);
}

void ReferralsListElement::OpenProfile() {
  PlayLauncherSound(device(), "List Button");
  if (Profile* profile = Profile::Instance(device())) profile->LoadFriendProfile(id);
}

std::string ReferralsListElement::LongDate(const std::optional<backend::Timestamp>& time, int localOffsetSeconds) {
  if (!time) return {};
  // The offset is added before the cut to whole days, so the date is the local one: 23:30 on
  // Friday the 31st with an offset of 7200 seconds is 01:30 on Saturday the 1st. floor also rounds
  // times before the epoch down to their own day.
  const auto day = std::chrono::floor<std::chrono::days>(*time + std::chrono::seconds(localOffsetSeconds));
  const std::chrono::year_month_day ymd(day);
  const std::chrono::weekday weekday(day);
  // Months count from 1, so January (1) reads entry 0.
  return fmt::format("{}, {} {}, {}", kReferralWeekdays[weekday.c_encoding()],
                     kReferralMonths[static_cast<unsigned>(ymd.month()) - 1], static_cast<unsigned>(ymd.day()),
                     static_cast<int>(ymd.year()));
}

}  // namespace tavro::game
