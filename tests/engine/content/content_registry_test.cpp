/*
 * Checks how content families are registered and loaded from a folder, using a throwaway directory
 * that each test fills with small files. A family is a name, matching a subfolder, and a loader
 * that stores a typed result in LoadedContent; loaders run in the order of registration, so a
 * later one may use what an earlier one stored. The default registry is then used to check the
 * rules between locale files, and the last test loads the real content folder.
 */
#include "platform/engine/content/content_registry.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/content/content_reader.h"
#include "platform/engine/localization/locale_table.h"
#include "tests/engine/content/temp_content_folder.h"

namespace tavro::engine {
namespace {

struct Fruit {
  std::vector<std::string> names;
};
struct FruitCount {
  std::size_t count;
};

class ContentFolder : public TempContentFolder {
 protected:
  // Writes four locale files with the same single key, which is a valid set. Tests call it again
  // to undo their edits, but it removes nothing, so an added file has to be deleted separately.
  void WriteLocales() {
    for (const char* code : {"en", "ru", "tr-TR", "uk"}) {
      Write(std::string("locales/") + code + ".json", R"({"Murder": "M"})");
    }
  }
  // Returns the text of a ContentError and drops the loaded content; exceptions of other types
  // pass through and fail the test.
  std::string LoadError(const ContentRegistry& registry) {
    try {
      LoadAllContent(root_, registry);
    } catch (const ContentError& error) {
      return error.what();
    }
    return "(no error)";
  }
};

// A family that reads the name of every file, and one that depends on it.
ContentRegistry FruitRegistry() {
  ContentRegistry registry;
  // The returned number is how many files the family read, and the registry's load adds it to
  // FileCount: 2 for fruit plus 0 for baskets gives 2.
  registry.Register("fruit", [](const std::filesystem::path& folder, LoadedContent& content) {
    auto fruit = std::make_shared<Fruit>();
    const auto files = ContentFilesIn(folder);
    for (const auto& file : files) fruit->names.push_back(ReadContentFile(file).AsObject().String("name"));
    content.Set<Fruit>(std::move(fruit));
    return files.size();
  });
  registry.Register("baskets", [](const std::filesystem::path&, LoadedContent& content) {
    // Works only because fruit is registered first. Get throws std::logic_error for a type that
    // has not been stored.
    content.Set(std::make_shared<const FruitCount>(FruitCount{content.Get<Fruit>().names.size()}));
    return std::size_t{0};
  });
  return registry;
}

TEST_F(ContentFolder, LoadsFamiliesInOrderAndSkipsAbsentFolders) {
  // The pear is written first but expected second, which shows that files are read in name order.
  // The .txt file is expected to be passed over.
  Write("fruit/b.json", R"({"name": "pear"})");
  Write("fruit/a.json", R"({"name": "apple"})");
  Write("fruit/notes.txt", "not content");
  // An empty folder is enough for the baskets loader to run, as it reads no files of its own. Once
  // the folder is removed below, the family is skipped and its type is not found.
  std::filesystem::create_directories(root_ / "baskets");

  const LoadedContent content = LoadAllContent(root_, FruitRegistry());
  EXPECT_EQ(content.Get<Fruit>().names, (std::vector<std::string>{"apple", "pear"}));
  EXPECT_EQ(content.Get<FruitCount>().count, 2u);
  EXPECT_EQ(content.FileCount(), 2u);
  // Find returns null for a type that was not loaded, while Get treats the same case as a
  // programming error and throws.
  EXPECT_EQ(content.Find<LocaleTable>(), nullptr);
  EXPECT_THROW(content.Get<LocaleTable>(), std::logic_error);

  std::filesystem::remove_all(root_ / "baskets");
  EXPECT_EQ(LoadAllContent(root_, FruitRegistry()).Find<FruitCount>(), nullptr);
}

TEST_F(ContentFolder, StopsAtTheFirstFault) {
  Write("fruit/a.json", R"({"name": 3})");
  // With this folder present, a load that went on after the fault would reach the baskets loader,
  // which would ask for fruit that was never stored.
  std::filesystem::create_directories(root_ / "baskets");
  EXPECT_EQ(LoadError(FruitRegistry()), (root_ / "fruit/a.json").string() + ": /name: expected string, got number");
}

TEST_F(ContentFolder, MissingRootIsAFault) {
  // An existing but empty root is valid, since absent family folders are skipped; only a missing
  // root is an error.
  EXPECT_EQ(LoadError(FruitRegistry()), "(no error)");
  std::filesystem::remove_all(root_);
  EXPECT_EQ(LoadError(FruitRegistry()), root_.string() + ": /: no such content folder");
}

TEST(ContentRegistry, RefusesAFamilyNameUsedTwice) {
  ContentRegistry registry = FruitRegistry();
  EXPECT_THROW(registry.Register("fruit", [](auto&, auto&) { return std::size_t{0}; }), std::invalid_argument);
  // The default registry already holds a "maps" family, so this call throws and adds nothing to
  // it.
  EXPECT_THROW(ContentRegistry::Default().Register("maps", [](auto&, auto&) { return std::size_t{0}; }),
               std::invalid_argument);
}

TEST_F(ContentFolder, LocaleFaults) {
  const auto& registry = ContentRegistry::Default();
  WriteLocales();
  EXPECT_EQ(LoadError(registry), "(no error)");

  Write("locales/ru.json", R"({"Murder": "M", "Arena": ["A"]})");
  EXPECT_EQ(LoadError(registry), (root_ / "locales/ru.json").string() + ": /Arena: expected string, got array");

  // Puts ru.json back to its valid form, so that the extra German file is the only fault left.
  WriteLocales();
  Write("locales/de.json", "{}");
  EXPECT_EQ(LoadError(registry),
            (root_ / "locales/de.json").string() + ": /: unknown language \"de\" (expected one of: en, ru, tr-TR, uk)");

  std::filesystem::remove(root_ / "locales/de.json");
  std::filesystem::remove(root_ / "locales/uk.json");
  EXPECT_EQ(LoadError(registry), (root_ / "locales/uk.json").string() + ": /: missing locale file");

  WriteLocales();
  Write("locales/ru.json", R"({"Murder": "M", "a/b": "x"})");
  // The key is in ru.json alone. The error is placed in the file that lacks it, with the key as an
  // escaped path, and names a file that has it.
  EXPECT_EQ(LoadError(registry),
            (root_ / "locales/en.json").string() + ": /a~1b: missing text for \"a/b\" (present in ru.json)");
  Write("locales/ru.json", R"({"Murder": "M", "a/b": "x", "Arena": "A"})");
  Write("locales/en.json", R"({"Murder": "M", "a/b": "x", "Arena": "A"})");
  // Now tr-TR and uk lack both added keys. Capital A sorts before small a, so "Arena" is reported
  // ahead of "a/b"; tr-TR comes before uk, and en is the first language with the text.
  EXPECT_EQ(LoadError(registry),
            (root_ / "locales/tr-TR.json").string() + ": /Arena: missing text for \"Arena\" (present in en.json)")
      << "the first key in order, a language lacking it, the first language that has it";
}

TEST(ShippedContent, PassesTheEngineFamilies) {
  const char* source = std::getenv("TAVRO_SOURCE_DIR");
  // The variable must be set for this test; without it the test fails here, before a path is built
  // from a null pointer.
  ASSERT_NE(source, nullptr);
  const LoadedContent content = LoadAllContent(std::filesystem::path(source) / "content");
  const auto& locales = content.Get<LocaleTable>();
  for (std::string_view code : kLanguages) {
    const auto* texts = locales.Find(code);
    // ASSERT leaves the test at once, so the pointer is not dereferenced below when a language is
    // missing.
    ASSERT_NE(texts, nullptr) << code;
    EXPECT_TRUE(texts->count("Murder")) << code;
  }
}

}  // namespace
}  // namespace tavro::engine
