/*
 * Finds launcher widgets by device name, field name and index, so that lobby tests can read, check
 * or press them without holding the widgets themselves.
 */
#include "lobby_test_support.h"

#include "game/match/game_settings.h"
#include "game/match/main_settings.h"
#include "platform/engine/ui/widget_query.h"

namespace tavro::game::testing {

std::string WidgetTextOf(const MatchFixture& fixture, const std::string& name, const std::string& field,
                         std::size_t index) {
  const auto widget = engine::FindWidget(fixture.device(name).world(), field, index);
  return engine::WidgetText(widget).value_or("");
}

bool WidgetActiveOn(const MatchFixture& fixture, const std::string& name, const std::string& field, std::size_t index) {
  return engine::WidgetActive(engine::FindWidget(fixture.device(name).world(), field, index));
}

bool PressOn(MatchFixture& fixture, const std::string& name, const std::string& field, std::size_t index) {
  bool taken = false;
  // The press runs inside On, as the named device. taken is captured by reference and read after
  // On returns, so the callback has to have run by then.
  fixture.On(name,
             [&] { taken = engine::PressWidget(engine::FindWidget(fixture.device(name).world(), field, index)); });
  return taken;
}

int ModeIndex(const MatchFixture& fixture, const std::string& name, const std::string& gameName) {
  const auto& modes = MainSettings::Of(fixture.device(name))->gameModes();
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (modes[i]->GameName() == gameName) return static_cast<int>(i);
  }
  // Throws instead of returning -1, so a misspelt mode stops the test here and is not used as an
  // index.
  throw std::runtime_error("no mode " + gameName);
}

}  // namespace tavro::game::testing
