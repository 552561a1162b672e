/*
 * Checks that PreferenceStore keeps values on disk, by saving through one store and reading
 * through another opened on the same path. The fixture makes a fresh temporary folder per test and
 * swaps spdlog's default logger for one writing to a string stream, so tests can examine both the
 * files left behind and the warnings raised. One group of tests covers round trips, deletions,
 * file modes and an interrupted save. A parameterised suite then damages the data file or its key
 * in several ways and expects the same recovery: one report, the bad file set aside, defaults
 * returned and a working file after the next save.
 */
#include "platform/engine/prefs/preference_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "platform/engine/device.h"

namespace tavro::engine {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Returns bare file names in sorted order. Directory iteration order is unspecified, so sorting is
// what lets a test compare the result with a fixed list, and dropping the folder keeps the random
// temporary path out of that list.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  return files;
}

class PreferenceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string, and folder_ can be taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "tavro-prefs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = folder_ / "prefs.bin";
    // The default logger is global to the process, so the previous one is kept here for TearDown
    // to put back.
    previous_ = spdlog::default_logger();
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_st>(log_)));
  }
  // The capturing sink holds a reference to log_, a member of this fixture. Restoring the old
  // logger here keeps later tests from logging into a destroyed stream.
  void TearDown() override {
    spdlog::set_default_logger(previous_);
    fs::remove_all(folder_);
  }

  // A saved file holding one value of each kind.
  void SaveSample() {
    PreferenceStore store(file_);
    store.SetInt("Quality", 3);
    store.SetFloat("Sensitivity", 2.5f);
    store.SetString("Logsave", "player-one");
    store.Save();
  }
  static void ExpectSample(const PreferenceStore& store) {
    EXPECT_EQ(store.GetInt("Quality"), 3);
    EXPECT_EQ(store.GetFloat("Sensitivity"), 2.5f);
    EXPECT_EQ(store.GetString("Logsave"), "player-one");
  }
  // Counts log lines by level, relying on spdlog's default pattern, which writes the level name in
  // square brackets.
  int Warnings() const {
    const std::string text = log_.str();
    int count = 0;
    for (auto at = text.find("[warning]"); at != std::string::npos; at = text.find("[warning]", at + 1)) ++count;
    return count;
  }
  // Finds files the store has set aside. rfind with position 0 can match only at the start of the
  // name, so it acts as a prefix test.
  std::vector<fs::path> CorruptCopies() const {
    std::vector<fs::path> copies;
    for (const auto& name : FilesIn(folder_)) {
      if (name.string().rfind("prefs.bin.corrupt-", 0) == 0) copies.push_back(name);
    }
    return copies;
  }

  fs::path folder_;
  fs::path file_;
  std::ostringstream log_;
  std::shared_ptr<spdlog::logger> previous_;
};

TEST_F(PreferenceStoreTest, EveryKindOfValueSurvivesReopening) {
  // These sets hold edge values: both ends of int, negative zero, the smallest denormal and
  // infinity for float. The strings include an empty one, multi-byte text, and one with an
  // embedded nul, whose length of 10 is given explicitly because construction from a plain literal
  // would stop after "nul".
  const std::vector<int> ints = {0, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
  const std::vector<float> floats = {0.1f, -0.0f, std::numeric_limits<float>::max(),
                                     std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity()};
  const std::vector<std::string> strings = {"", "Українська мова", std::string("nul\0inside", 10),
                                            std::string(10000, 'x'), "3|7|"};
  {
    PreferenceStore store(file_);
    for (std::size_t i = 0; i < ints.size(); ++i) store.SetInt("i" + std::to_string(i), ints[i]);
    for (std::size_t i = 0; i < floats.size(); ++i) store.SetFloat("f" + std::to_string(i), floats[i]);
    for (std::size_t i = 0; i < strings.size(); ++i) store.SetString("s" + std::to_string(i), strings[i]);
    // NaN is kept out of the table because it compares unequal to itself, so the EXPECT_EQ loop
    // below would fail even on a perfect round trip.
    store.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    store.Save();
  }
  const PreferenceStore store(file_);
  // The fallback 42 is not among the stored values, so a key lost on the way to disk cannot pass
  // for a stored 0.
  for (std::size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(store.GetInt("i" + std::to_string(i), 42), ints[i]);
  for (std::size_t i = 0; i < floats.size(); ++i) {
    const float read = store.GetFloat("f" + std::to_string(i), 42.0f);
    EXPECT_EQ(read, floats[i]);
    // -0.0f == 0.0f is true, so the comparison above would miss a lost sign; signbit tells the two
    // apart.
    EXPECT_EQ(std::signbit(read), std::signbit(floats[i]));
  }
  for (std::size_t i = 0; i < strings.size(); ++i) EXPECT_EQ(store.GetString("s" + std::to_string(i)), strings[i]);
  EXPECT_TRUE(std::isnan(store.GetFloat("nan")));
  EXPECT_EQ(Warnings(), 0);
}

TEST_F(PreferenceStoreTest, KeysTypesAndDeletionsPersist) {
  {
    PreferenceStore store(file_);
    store.SetInt("a", 1);
    store.SetString("b", "two");
    store.SetFloat("c", 3.0f);
    // Deleted before Save, so the next store shows whether the key was left out of the file as
    // well as out of memory.
    store.DeleteKey("c");
    store.Save();
  }
  {
    PreferenceStore store(file_);
    EXPECT_TRUE(store.HasKey("a"));
    EXPECT_FALSE(store.HasKey("c"));
    EXPECT_EQ(store.GetString("a", "other type"), "other type");  // an int read as text gives the default
    // The reverse mismatch: text read as an int gives the caller's default.
    EXPECT_EQ(store.GetInt("b", -5), -5);
    EXPECT_EQ(store.GetInt("missing", 9), 9);
    // The deletion is saved and then checked through a third store, which shows that saving an
    // emptied store replaces the old entries instead of leaving them in the file.
    store.DeleteAll();
    store.Save();
  }
  const PreferenceStore store(file_);
  EXPECT_FALSE(store.HasKey("a"));
  EXPECT_FALSE(store.HasKey("b"));
}

// Looks at the raw bytes on disk. Neither the value nor the key name may be readable, and saving
// the same contents twice must give different bytes, which a fixed nonce would not.
TEST_F(PreferenceStoreTest, FileIsSealedWithAFreshNonceAndPrivateModes) {
  PreferenceStore store(file_);
  store.SetString("Passsave", "hunter2-secret");
  store.Save();
  const std::string first = ReadBytes(file_);
  EXPECT_EQ(first.find("hunter2-secret"), std::string::npos);
  EXPECT_EQ(first.find("Passsave"), std::string::npos);

  store.SetString("Passsave", "hunter2-secret");  // same contents, new write
  store.Save();
  EXPECT_NE(ReadBytes(file_), first);

  for (const fs::path& path : {store.KeyFile(), file_}) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type bits of st_mode, leaving the permissions: 0600 is read and
    // write for the owner and nothing for group or others. The key file is held to the same rule
    // as the data.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
  }
  // The exact list also shows that two saves leave no temporary files behind.
  EXPECT_EQ(FilesIn(folder_), (std::vector<fs::path>{"prefs.bin", "prefs.bin.key"}));
}

// Simulates a process dying between writing the new file and renaming it over the old one. The
// hook copies the temporary file under another name before throwing, so a leftover exists for the
// next open whatever the failed Save does with its own.
TEST_F(PreferenceStoreTest, CrashBeforeTheReplaceKeepsTheOldCompleteFile) {
  SaveSample();
  const fs::path leftover = folder_ / "prefs.bin.tmp-leftover";
  {
    PreferenceStore::Options options;
    // The process "dies" with the new file written but not yet renamed.
    options.beforeReplace = [&](const fs::path& temp) {
      fs::copy_file(temp, leftover);
      throw std::runtime_error("power cut");
    };
    PreferenceStore store(file_, options);
    store.SetInt("Quality", 0);
    store.SetString("Logsave", "someone-else");
    EXPECT_THROW(store.Save(), std::runtime_error);
  }
  // Confirms that the hook ran and the leftover was there before reopening; without this the later
  // check for its absence could pass for nothing.
  ASSERT_TRUE(fs::exists(leftover));
  const PreferenceStore reopened(file_);
  ExpectSample(reopened);
  EXPECT_FALSE(fs::exists(leftover));  // stale temporary files are cleared at open
  EXPECT_EQ(Warnings(), 0);
}

// One way to spoil a saved store. apply receives both paths because some cases alter the data file
// and others the key file; name becomes part of the test name.
struct Damage {
  const char* name;
  std::function<void(const fs::path& file, const fs::path& keyFile)> apply;
};

class DamagedPreferenceFile : public PreferenceStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedPreferenceFile, IsReportedOnceMovedAsideAndReplacedByDefaults) {
  SaveSample();
  // The temporary store is opened while the files are still intact, just to ask for the key path,
  // and is gone before the damage is done.
  GetParam().apply(file_, PreferenceStore(file_).KeyFile());
  // Read after the damage, as this is what the set-aside copy must match. In the key cases these
  // are still the original, undamaged bytes.
  const std::string damaged = ReadBytes(file_);
  {
    PreferenceStore store(file_);
    EXPECT_FALSE(store.HasKey("Quality"));
    EXPECT_FALSE(store.HasKey("Logsave"));
    EXPECT_EQ(store.GetFloat("Sensitivity", 1.0f), 1.0f);
    store.SetInt("Quality", 1);
    store.Save();
  }
  const std::string text = log_.str();
  const auto mentions = [&](const std::string& what) {
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
  };
  // The message must appear once although the store was opened, read three times, changed and
  // saved. text was captured before the reopening below.
  EXPECT_EQ(mentions("preference file " + file_.string() + " cannot be used"), 1) << text;

  const auto copies = CorruptCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadBytes(folder_ / copies[0]), damaged);  // kept for inspection, unchanged

  // A baseline taken before reopening, so the check at the end concerns new warnings and not how
  // many the damage itself raised.
  const int warnings = Warnings();
  const PreferenceStore reopened(file_);  // the fresh file opens cleanly
  EXPECT_EQ(reopened.GetInt("Quality"), 1);
  EXPECT_FALSE(reopened.HasKey("Logsave"));
  EXPECT_EQ(Warnings(), warnings);
}

// The two flips change a single bit and keep the file length, so size alone cannot reveal them.
// The remaining cases cut, empty or replace the data file, or swap, remove or shorten the key
// while the data stays intact.
const Damage kDamages[] = {
    {"flipped_body_byte",
     [](const fs::path& file, const fs::path&) {
       std::string bytes = ReadBytes(file);
       bytes[bytes.size() - 3] ^= 0x01;
       WriteBytes(file, bytes);
     }},
    {"flipped_nonce_byte",
     [](const fs::path& file, const fs::path&) {
       std::string bytes = ReadBytes(file);
       bytes[6] ^= 0x40;
       WriteBytes(file, bytes);
     }},
    {"truncated", [](const fs::path& file, const fs::path&) { WriteBytes(file, ReadBytes(file).substr(0, 10)); }},
    {"empty", [](const fs::path& file, const fs::path&) { WriteBytes(file, ""); }},
    {"plain_text", [](const fs::path& file, const fs::path&) { WriteBytes(file, "{\"Quality\": 3}"); }},
    {"other_key", [](const fs::path&, const fs::path& key) { WriteBytes(key, std::string(32, '\x5a')); }},
    {"key_missing", [](const fs::path&, const fs::path& key) { fs::remove(key); }},
    {"key_wrong_size", [](const fs::path&, const fs::path& key) { WriteBytes(key, "short"); }},
};

// The generator turns each name into a test name suffix, so names in the table must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, DamagedPreferenceFile, ::testing::ValuesIn(kDamages),
                         [](const auto& test) { return std::string(test.param.name); });

// Preferences must hand back the same store on repeated calls for one device. A device built
// without a data directory gets a logic_error rather than a store in some fallback place.
TEST_F(PreferenceStoreTest, DeviceStoreLivesInTheDataDirectory) {
  DeviceOptions options;
  options.dataDirectory = folder_ / "phone";
  Device device(options);
  PreferenceStore& store = Preferences(device);
  EXPECT_EQ(&Preferences(device), &store);
  EXPECT_EQ(store.File(), folder_ / "phone" / "preferences.dat");

  Device noData;
  EXPECT_THROW(Preferences(noData), std::logic_error);
}

}  // namespace
}  // namespace tavro::engine
