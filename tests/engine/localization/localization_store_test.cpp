/*
 * Checks how LocalizationStore looks up texts per language and when it logs a warning, using a
 * small table built in memory. The fixture redirects the default spdlog logger into a string
 * stream, so a test can count the warnings its lookups caused. The last test installs a store on a
 * Device instead of building one directly.
 */
#include "platform/engine/localization/localization_store.h"

#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "platform/engine/device.h"

namespace tavro::engine {
namespace {

// "SOON" has a text in "en" alone. "tr-TR" is registered with no texts, so switching to it
// succeeds while every lookup misses.
std::shared_ptr<const LocaleTable> Table() {
  auto table = std::make_shared<LocaleTable>();
  table->SetTexts("en", {{"Murder", "Murder"}, {"SOON", "SOON"}});
  table->SetTexts("ru", {{"Murder", "Мардер"}});
  table->SetTexts("tr-TR", {});
  table->SetTexts("uk", {{"Murder", "Мардер"}});
  return table;
}

class LocalizationStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept for TearDown: the capture sink writes to log_, which dies with the fixture, so the old
    // logger must be back by then.
    previous_ = spdlog::default_logger();
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_st>(log_)));
  }
  void TearDown() override { spdlog::set_default_logger(previous_); }
  int Warnings() const {
    const std::string text = log_.str();
    int count = 0;
    // Relies on the level tag that the default spdlog pattern prints.
    for (auto at = text.find("[warning]"); at != std::string::npos; at = text.find("[warning]", at + 1)) ++count;
    return count;
  }
  std::ostringstream log_;
  std::shared_ptr<spdlog::logger> previous_;
};

TEST_F(LocalizationStoreTest, GivesTheCurrentLanguagesText) {
  LocalizationStore store(Table(), "en");
  EXPECT_EQ(store.CurrentLanguage(), "en");
  EXPECT_EQ(store.Get("Murder"), "Murder");
  store.SetLanguage("ru");
  EXPECT_EQ(store.Get("Murder"), "Мардер");
  EXPECT_TRUE(store.HasTranslation("Murder"));
  EXPECT_FALSE(store.HasTranslation("SOON"));  // no fallback to English
  EXPECT_EQ(Warnings(), 0);
}

TEST_F(LocalizationStoreTest, MissingKeyGivesTheKeyAndWarnsOncePerLanguage) {
  LocalizationStore store(Table(), "en");
  store.SetLanguage("tr-TR");
  EXPECT_EQ(store.Get("Murder"), "Murder");
  EXPECT_EQ(store.Get("Murder"), "Murder");
  EXPECT_EQ(Warnings(), 1);
  EXPECT_NE(log_.str().find("\"Murder\""), std::string::npos);
  store.SetLanguage("ru");
  EXPECT_EQ(store.Get("SOON"), "SOON");
  // One warning for "Murder" in "tr-TR" plus one for "SOON" in "ru".
  EXPECT_EQ(Warnings(), 2);
}

TEST_F(LocalizationStoreTest, EmptyKeyGivesTheEmptyTextSilently) {
  LocalizationStore store(Table(), "en");
  EXPECT_EQ(store.Get(""), "");
  EXPECT_EQ(Warnings(), 0);
}

TEST_F(LocalizationStoreTest, RefusesAnUnknownLanguageAndKeepsTheCurrentOne) {
  LocalizationStore store(Table(), "en");
  // Moves off the starting language, so a failed switch that fell back to "en" would show.
  store.SetLanguage("uk");
  EXPECT_THROW(store.SetLanguage("de"), std::invalid_argument);
  EXPECT_EQ(store.CurrentLanguage(), "uk");
}

TEST_F(LocalizationStoreTest, InstalledStoreKnowsTheDevicesSystemLanguage) {
  DeviceOptions options;
  options.systemLanguage = "uk";
  Device device(options);
  LocalizationStore& store = LocalizationStore::Install(device, Table());
  EXPECT_EQ(&device.Get<LocalizationStore>(), &store);
  EXPECT_EQ(store.SystemLanguage(), "uk");
  // The system language is reported but not selected, although the table has "uk".
  EXPECT_EQ(store.CurrentLanguage(), "en");
}

}  // namespace
}  // namespace tavro::engine
