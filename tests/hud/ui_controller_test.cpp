/*
 * Exercises the editor for on-screen buttons: moving, resizing and fading them, saving the result
 * per user and game mode, and resetting it. A test builds a simulated phone over a temporary
 * folder, loads a layout, acts on it through drags, taps or direct calls, and reads the UI
 * components back. Building a second phone over the same folder plays the part of a restart. The
 * folder must therefore outlive the phones, whose destructors save the preferences.
 */
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "game/account/save_manager.h"
#include "game/hud/drag.h"
#include "game/hud/ui_controller.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {
namespace {

// A folder of the test's own for the preference file.
struct Folder {
  // The random suffix keeps test processes that run at the same time out of each other's
  // preferences.
  Folder() : path(std::filesystem::temp_directory_path() / ("tavro-hud-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(path);
  }
  // Declare a Folder before the Phone that uses it: locals are destroyed in reverse order, so the
  // phone's last save still finds the directory.
  ~Folder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// A phone signed in as `user` with a three-button layout: Fire and Jump are
// resizable, the stick has a fixed size and keeps its own alpha.
struct Phone {
  Phone(const std::filesystem::path& data, const std::string& user) {
    engine::DeviceOptions options;
    options.dataDirectory = data;
    device = std::make_unique<engine::Device>(options);
    scope = std::make_unique<engine::Device::Scope>(*device);
    // The user is set before a layout is loaded, because stored layouts are kept under the user's
    // name.
    SaveManager::SetUser(user);
    engine::GameObject& root = device->CreateObject("editor");
    layout = &root.AddComponent<UIController>();
    // Buttons store an index into this list, not a size: 0 gives 80, 1 gives 100 and 2 gives 120.
    // The transparency is an index into the next list in the same way.
    layout->scaleGradation = {80, 100, 120};
    layout->transparentGradation = {0.25f, 0.5f, 0.75f, 1.0f};
    // The order of these calls fixes the ids, so it must match kFire, kJump and kStick below.
    AddEntry(root, "Fire", {-200.0f, 300.0f, 0.0f}, 1, false);
    AddEntry(root, "Jump", {-150.0f, 120.0f, 0.0f}, 0, false);
    AddEntry(root, "Stick", {200.0f, 200.0f, 0.0f}, -1, true);
    header = &device->CreateObject("saveButtonsHeader", &root).AddComponent<engine::Text>();
    layout->saveButtonsHeader = header;
    // Comes after the entries are added, since it has to find a picture for each of them; Alpha()
    // reads the result.
    layout->LoadButtonsImages();
  }
  // The body runs before the members are destroyed, so the device and its scope still exist during
  // the save.
  ~Phone() { SaveManager::Save(); }

  void AddEntry(engine::GameObject& root, const char* name, glm::vec3 pose, int scale, bool ignoreTransparency) {
    engine::GameObject& button = device->CreateObject(name, &root);
    // This size shows only on a button that is never resized, since 64 is not among the
    // gradations.
    button.AddComponent<engine::RectTransform>().SetSizeDelta({64.0f, 64.0f});
    // The picture sits on the first child, as on a button with a frame.
    device->CreateObject("icon", &button).AddComponent<engine::Image>();
    button.AddComponent<engine::Button>();
    auto& drag = button.AddComponent<Drag>();
    // The size before the push is the index the new entry will get, so the id and the position in
    // the list agree.
    drag.id = static_cast<int>(layout->buttons.size());
    drag.controller = layout;
    UIControllerObject entry;
    entry.name = name;
    entry.element = &button;
    entry.resetPose = pose;
    entry.resetScale = scale;
    entry.ignoreTransparency = ignoreTransparency;
    layout->buttons.push_back(entry);
  }

  engine::RectTransform& Rect(int id) const {
    return *layout->buttons[static_cast<std::size_t>(id)].element->GetComponent<engine::RectTransform>();
  }
  float Alpha(int id) const { return layout->buttons[static_cast<std::size_t>(id)].image->alpha(); }
  Drag& DragOf(int id) const { return *layout->buttons[static_cast<std::size_t>(id)].element->GetComponent<Drag>(); }

  // The scope refers to the device, so it is declared second and thereby destroyed first.
  std::unique_ptr<engine::Device> device;
  std::unique_ptr<engine::Device::Scope> scope;
  UIController* layout = nullptr;
  engine::Text* header = nullptr;
};

constexpr int kFire = 0;
constexpr int kJump = 1;
constexpr int kStick = 2;

TEST(UIController, WithoutAStoredLayoutTheDefaultsAndTheSecondToLastTransparencyApply) {
  Folder folder;
  Phone phone(folder.path, "ann");
  phone.layout->SetUI("Murder");
  EXPECT_EQ(phone.Rect(kFire).anchoredPosition(), glm::vec2(-200.0f, 300.0f));
  EXPECT_EQ(phone.Rect(kFire).sizeDelta(), glm::vec2(100.0f, 100.0f));
  EXPECT_EQ(phone.Rect(kJump).sizeDelta(), glm::vec2(80.0f, 80.0f));
  EXPECT_EQ(phone.Rect(kStick).sizeDelta(), glm::vec2(64.0f, 64.0f));  // fixed: never resized
  // Four gradations make index 2 the second to last, which is an alpha of 0.75.
  EXPECT_EQ(phone.layout->currentTransparency, 2);
  EXPECT_FLOAT_EQ(phone.Alpha(kFire), 0.75f);
  EXPECT_FLOAT_EQ(phone.Alpha(kStick), 1.0f);  // keeps its own alpha
  EXPECT_FALSE(phone.layout->HaveNotSavedChanges());
  EXPECT_EQ(phone.header->color(), glm::vec4(1.0f));
}

TEST(UIController, ASavedLayoutSurvivesARestartForThatUserAndModeOnly) {
  Folder folder;
  {
    // The inner block ends this phone's life and so writes the file before the next phone reads
    // it.
    Phone phone(folder.path, "ann");
    phone.layout->SetUI("Murder");
    phone.DragOf(kFire).OnBeginDrag();
    phone.DragOf(kFire).OnDrag({-400.0f, 250.0f});
    phone.DragOf(kFire).OnEndDrag();
    // Jump goes from index 0 to 1, so 80 becomes 100, and the transparency below goes from index 2
    // to 3, so 0.75 becomes 1.
    phone.layout->ChangeElementScale(kJump);
    phone.layout->ChangeTransparency();
    EXPECT_TRUE(phone.layout->HaveNotSavedChanges());
    // The header is green while there are unsaved changes and white again after saving.
    EXPECT_EQ(phone.header->color(), glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
    phone.layout->SaveUI();
    EXPECT_EQ(phone.header->color(), glm::vec4(1.0f));
  }
  {
    Phone phone(folder.path, "ann");
    phone.layout->SetUI("Murder");
    EXPECT_EQ(phone.Rect(kFire).anchoredPosition(), glm::vec2(-400.0f, 250.0f));
    EXPECT_EQ(phone.Rect(kJump).sizeDelta(), glm::vec2(100.0f, 100.0f));
    EXPECT_EQ(phone.layout->currentTransparency, 3);
    EXPECT_FLOAT_EQ(phone.Alpha(kFire), 1.0f);
    // -5 is no valid index, so a missing key cannot pass for a stored one. With true the user's
    // name is put before the key, and the next line spells out the same full key with false.
    EXPECT_EQ(SaveManager::GetInt("MurderJumpscale", -5, true), 1);
    EXPECT_EQ(SaveManager::GetInt("annMurderJumpscale", -5, false), 1);  // the per-user key as stored

    phone.layout->SetUI("TDM");
    EXPECT_EQ(phone.Rect(kFire).anchoredPosition(), glm::vec2(-200.0f, 300.0f));
    EXPECT_EQ(phone.layout->currentTransparency, 2);
  }
  Phone other(folder.path, "bob");
  other.layout->SetUI("Murder");
  EXPECT_EQ(other.Rect(kFire).anchoredPosition(), glm::vec2(-200.0f, 300.0f));
  EXPECT_EQ(other.Rect(kJump).sizeDelta(), glm::vec2(80.0f, 80.0f));
}

TEST(UIController, ResetRestoresTheDefaultsWithTheLastTransparencyUnsaved) {
  Folder folder;
  Phone phone(folder.path, "ann");
  phone.layout->SetUI("Murder");
  phone.DragOf(kJump).OnDrag({10.0f, 20.0f});
  phone.layout->ChangeElementScale(kFire);
  phone.layout->SaveUI();

  phone.layout->ResetUI();
  EXPECT_EQ(phone.Rect(kJump).anchoredPosition(), glm::vec2(-150.0f, 120.0f));
  EXPECT_EQ(phone.Rect(kFire).sizeDelta(), glm::vec2(100.0f, 100.0f));
  // A reset chooses the last gradation, index 3, unlike a first load without stored values, which
  // chooses index 2.
  EXPECT_EQ(phone.layout->currentTransparency, 3);
  EXPECT_FLOAT_EQ(phone.Alpha(kJump), 1.0f);
  EXPECT_TRUE(phone.layout->HaveNotSavedChanges());
  // Nothing is stored until saved.
  phone.layout->LoadUI();
  // The position saved before the reset comes back, so the reset changed only what is on screen.
  EXPECT_EQ(phone.Rect(kJump).anchoredPosition(), glm::vec2(10.0f, 20.0f));
}

TEST(UIController, TapsCycleSizesExceptForAFixedButtonAndNotWhileDragging) {
  Folder folder;
  Phone phone(folder.path, "ann");
  phone.layout->SetUI("Murder");
  const auto tap = [&](int id) {
    phone.layout->buttons[static_cast<std::size_t>(id)].element->GetComponent<engine::Button>()->Press();
  };

  for (const int expected : {120, 80, 100}) {  // from size 1: 2, then wrap to 0, then 1
    tap(kFire);
    EXPECT_EQ(phone.Rect(kFire).sizeDelta().x, static_cast<float>(expected));
  }
  // Saving clears the unsaved mark, so the check after the stick's tap shows that the tap did not
  // set it.
  phone.layout->SaveUI();
  tap(kStick);
  EXPECT_EQ(phone.layout->buttons[kStick].currentScale, -1);
  EXPECT_EQ(phone.Rect(kStick).sizeDelta(), glm::vec2(64.0f, 64.0f));
  EXPECT_FALSE(phone.layout->HaveNotSavedChanges());

  phone.DragOf(kFire).OnBeginDrag();
  // Beginning a drag is enough to count as a change, even if the button never moves.
  EXPECT_TRUE(phone.layout->HaveNotSavedChanges());
  // The size stays at 100 because taps are ignored until the drag ends; the next tap after that
  // moves on to 120.
  tap(kFire);
  EXPECT_EQ(phone.Rect(kFire).sizeDelta().x, 100.0f);
  phone.DragOf(kFire).OnEndDrag();
  tap(kFire);
  EXPECT_EQ(phone.Rect(kFire).sizeDelta().x, 120.0f);

  for (int step = 0; step < 4; ++step) phone.layout->ChangeTransparency();
  EXPECT_EQ(phone.layout->currentTransparency, 2);  // four steps round a list of four
}

TEST(UIController, StoredIndicesOutsideTheGradationsFallBackToTheDefaults) {
  Folder folder;
  Phone phone(folder.path, "ann");
  SaveManager::SaveInt("MurderFirescale", 7, true);
  // The index 1 would be valid for a resizable button, but the stick's default of -1 marks it as
  // fixed and must win over the stored value.
  SaveManager::SaveInt("MurderStickscale", 1, true);
  SaveManager::SaveInt("Murdertransparency", 9, true);
  phone.layout->SetUI("Murder");
  EXPECT_EQ(phone.Rect(kFire).sizeDelta(), glm::vec2(100.0f, 100.0f));
  EXPECT_EQ(phone.Rect(kStick).sizeDelta(), glm::vec2(64.0f, 64.0f));
  EXPECT_EQ(phone.layout->currentTransparency, 2);
  // Stored values fall back quietly, but asking directly for an index beyond the three sizes
  // throws.
  EXPECT_THROW((void)phone.layout->GetScale(3), std::out_of_range);
}

TEST(UIController, OnlyTheListedButtonsStayActive) {
  Folder folder;
  Phone phone(folder.path, "ann");
  // There is no button 9, and the call must pass over it without failing.
  phone.layout->SetActiveButtons({kJump, 9});
  EXPECT_FALSE(phone.layout->buttons[kFire].element->activeSelf());
  EXPECT_TRUE(phone.layout->buttons[kJump].element->activeSelf());
  EXPECT_FALSE(phone.layout->buttons[kStick].element->activeSelf());

  // Here the picture sits on the object itself and not on a child, and the lookup must find it
  // there too.
  engine::GameObject& live = phone.device->CreateObject("liveFire");
  auto& picture = live.AddComponent<engine::Image>();
  live.AddComponent<engine::RectTransform>();
  // SetUI is never called in this test, so the tag is set by hand. Nothing is stored for it, which
  // is why the default pose and an alpha of 0.75 are expected.
  phone.layout->currentGameTag = "Murder";
  phone.layout->AddButtonElement(kFire, live);
  EXPECT_EQ(phone.layout->buttons[kFire].image.Get(), &picture);
  EXPECT_FLOAT_EQ(picture.alpha(), 0.75f);
  EXPECT_EQ(live.GetComponent<engine::RectTransform>()->anchoredPosition(), glm::vec2(-200.0f, 300.0f));
  EXPECT_THROW(phone.layout->AddButtonElement(3, live), std::out_of_range);
}

}  // namespace
}  // namespace tavro::game
