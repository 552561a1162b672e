/*
 * Pins down when component hooks run and how objects are found, ordered and destroyed. Recorder
 * components append their name and hook to a log, and the tests compare that log after single
 * operations or steps. Waking, enabling and disabling happen inside the call that causes them,
 * whereas Start waits for a step and destruction for the end of one. Handles are used to observe
 * an object after its destruction, when a plain reference would dangle.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "tests/engine/core/recorder.h"
#include "tests/engine/frame_steps.h"

namespace tavro::engine {
namespace {

using ::testing::ElementsAre;
using testing::Log;
using testing::Only;
using testing::Recorder;

// Separates the hooks that run at once from those that wait for a step, then shows which ones
// repeat.
TEST(Lifecycle, HooksRunInEngineOrderAcrossTheFirstFrames) {
  Log log;  // outlives the device, whose shutdown still logs
  Device device;
  GameObject& object = device.CreateObject("a");
  object.AddComponent<Recorder>(log, "a");
  EXPECT_THAT(log, ElementsAre("a.Awake", "a.OnEnable"));  // at once on an active object

  log.clear();
  device.Step(0.02);  // exactly one fixed step
  EXPECT_THAT(log, ElementsAre("a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"));

  log.clear();
  object.SetActive(false);
  object.SetActive(true);
  device.Step(0.01);  // no fixed step due
  // Toggling the object repeats OnDisable and OnEnable but not Awake or Start, which belong to the
  // first activation.
  EXPECT_THAT(log, ElementsAre("a.OnDisable", "a.OnEnable", "a.Update", "a.LateUpdate"));
}

// A component added below an inactive parent gets no hooks, not even Awake, although its own
// object is switched on.
TEST(Lifecycle, InactiveObjectWakesOnlyWhenActivated) {
  Log log;  // outlives the device, whose shutdown still logs
  Device device;
  GameObject& parent = device.CreateObject("parent");
  parent.SetActive(false);
  GameObject& child = device.CreateObject("child", &parent);
  child.AddComponent<Recorder>(log, "child");
  device.Step(kDt);
  EXPECT_TRUE(log.empty());
  // activeSelf is the object's own switch; activeInHierarchy also takes its ancestors into account
  // and is what decides whether hooks run.
  EXPECT_TRUE(child.activeSelf());
  EXPECT_FALSE(child.activeInHierarchy());

  parent.SetActive(true);
  // Both hooks are in the log without another step, so activating the parent wakes the children
  // inside that call.
  EXPECT_THAT(log, ElementsAre("child.Awake", "child.OnEnable"));
  EXPECT_TRUE(child.activeInHierarchy());
}

TEST(Lifecycle, DisabledComponentDefersStartUntilEnabled) {
  Log log;  // outlives the device, whose shutdown still logs
  Device device;
  auto& recorder = device.CreateObject("a").AddComponent<Recorder>(log, "a");
  recorder.SetEnabled(false);
  device.Step(kDt);
  // The component was awake and enabled before being switched off, so those hooks are logged, but
  // the step adds neither Start nor Update.
  EXPECT_THAT(log, ElementsAre("a.Awake", "a.OnEnable", "a.OnDisable"));

  log.clear();
  recorder.SetEnabled(true);
  device.Step(kDt);
  // Start comes in the first step after enabling, and the component is updated in that same step.
  EXPECT_THAT(Only(log, "Start"), ElementsAre("a.Start"));
  EXPECT_THAT(Only(log, "Update"), ElementsAre("a.Update"));
}

// Awake inside a creation batch must see components added after it.
class NeedsPartner : public Component {
 public:
  bool sawPartner = false;

 private:
  void Awake() override { sawPartner = gameObject().GetComponent<Recorder>() != nullptr; }
};

TEST(Lifecycle, BatchDefersAwakeUntilTheHierarchyIsComplete) {
  Log log;  // outlives the device, whose shutdown still logs
  Device device;
  NeedsPartner* needy = nullptr;
  {
    // The batch holds back Awake and OnEnable until its closing brace, which is why the log is
    // still empty inside the block.
    World::Batch batch(device.world());
    GameObject& object = device.CreateObject("a");
    // Added before its partner on purpose: without the batch, Awake would run right here and find
    // no Recorder.
    needy = &object.AddComponent<NeedsPartner>();
    object.AddComponent<Recorder>(log, "a");
    EXPECT_TRUE(log.empty());
  }
  EXPECT_TRUE(needy->sawPartner);
  EXPECT_THAT(log, ElementsAre("a.Awake", "a.OnEnable"));
}

// Builds a root with two components and two branches, one of them two levels deep, so that both
// the order between objects and the order within one object show.
TEST(Lifecycle, DestroyRunsAtEndOfFrameDisablesThenDestroysChildrenFirst) {
  Log log;  // outlives the device, whose shutdown still logs
  Device device;
  GameObject& root = device.CreateObject("root");
  root.AddComponent<Recorder>(log, "root1");
  root.AddComponent<Recorder>(log, "root2");
  GameObject& child = device.CreateObject("child", &root);
  child.AddComponent<Recorder>(log, "child");
  GameObject& grandchild = device.CreateObject("grandchild", &child);
  grandchild.AddComponent<Recorder>(log, "grandchild");
  GameObject& sibling = device.CreateObject("sibling", &root);
  sibling.AddComponent<Recorder>(log, "sibling");
  device.Step(kDt);

  // Taken while the objects are alive. After the flush the references above dangle, and the
  // handles are the way to ask whether the objects still exist.
  const Handle<GameObject> rootHandle(root);
  const Handle<GameObject> grandchildHandle(grandchild);
  const Handle<Recorder> componentHandle(child.GetComponent<Recorder>());
  log.clear();
  device.Destroy(root);
  // Destroy merely marks the object; no hook runs until the next step ends.
  EXPECT_TRUE(root.destroyPending());
  EXPECT_TRUE(rootHandle);  // still there for the rest of the frame
  EXPECT_TRUE(log.empty());

  device.Step(kDt);
  // Children come before their parent and siblings in order, so the deepest object leads and root
  // comes last. Its two components keep the order in which they were added.
  EXPECT_THAT(Only(log, "OnDisable"), ElementsAre("grandchild.OnDisable", "child.OnDisable", "sibling.OnDisable",
                                                  "root1.OnDisable", "root2.OnDisable"));
  EXPECT_THAT(Only(log, "OnDestroy"), ElementsAre("grandchild.OnDestroy", "child.OnDestroy", "sibling.OnDestroy",
                                                  "root1.OnDestroy", "root2.OnDestroy"));
  // Every OnDisable comes before the first OnDestroy.
  const auto firstDestroy = std::find(log.begin(), log.end(), "grandchild.OnDestroy");
  // Searches from the first OnDestroy to the end of the log: one OnDisable there would mean that
  // the two passes had been mixed.
  EXPECT_EQ(std::count_if(firstDestroy, log.end(), [](const std::string& e) { return e.ends_with("OnDisable"); }), 0);
  EXPECT_FALSE(rootHandle);
  EXPECT_FALSE(grandchildHandle);
  EXPECT_FALSE(componentHandle);
  EXPECT_EQ(componentHandle.Get(), nullptr);
  // Destroying the root took its three descendants along, so the world is empty.
  EXPECT_EQ(device.world().objectCount(), 0u);
}

TEST(Lifecycle, DestroyedComponentLeavesItsObjectAndUpdateList) {
  Log log;  // outlives the device, whose shutdown still logs
  Device device;
  GameObject& object = device.CreateObject("a");
  auto& doomed = object.AddComponent<Recorder>(log, "doomed");
  object.AddComponent<Recorder>(log, "kept");
  device.Step(kDt);
  device.Destroy(doomed);
  device.Step(kDt);
  // Cleared after the step that removed the component, so the log holds just the following frame,
  // in which doomed must no longer be updated.
  log.clear();
  device.Step(kDt);
  EXPECT_THAT(Only(log, "Update"), ElementsAre("kept.Update"));
  EXPECT_EQ(object.components().size(), 1u);
}

TEST(Lifecycle, DelayedDestroyWaitsForItsTime) {
  Device device;
  const Handle<GameObject> handle(device.CreateObject("a"));
  device.Destroy(*handle, 0.5f);
  // Runs 29 steps, which brings the clock to about 0.483 s, still short of the delay.
  for (int frame = 1; frame < 30; ++frame) device.Step(kDt);
  EXPECT_TRUE(handle);
  device.Step(kDt);  // frame 30: t = 0.5
  EXPECT_FALSE(handle);
}

// Destroys another object from its OnDestroy; that one goes in the same flush.
class DestroysOther : public Component {
 public:
  explicit DestroysOther(GameObject& other) : other_(other) {}

 private:
  void OnDestroy() override {
    // The handle tests false once the other object is gone, so a second request for a dead object
    // is avoided.
    if (other_) device().Destroy(*other_);
  }
  // A handle instead of a reference, since the other object may be destroyed before this one.
  Handle<GameObject> other_;
};

TEST(Lifecycle, DestroyRequestedDuringDestroyIsFlushedInTheSameFrame) {
  Device device;
  GameObject& second = device.CreateObject("second");
  const Handle<GameObject> secondHandle(second);
  device.CreateObject("first").AddComponent<DestroysOther>(second);
  device.Destroy(*device.Find("first"));
  // The flush reaches "first", whose OnDestroy queues "second". The flush must go on until no
  // request is left, or "second" would survive this step.
  device.Step(kDt);
  EXPECT_FALSE(secondHandle);
}

// Uses a chain of three objects with a component at both ends and none in the middle, so a search
// from the middle has to go up or down.
TEST(Lifecycle, ComponentQueriesWalkTheHierarchy) {
  Log log;  // outlives the device, whose shutdown still logs
  Device device;
  GameObject& root = device.CreateObject("root");
  GameObject& middle = device.CreateObject("middle", &root);
  GameObject& leaf = device.CreateObject("leaf", &middle);
  auto& atRoot = root.AddComponent<Recorder>(log, "root");
  auto& atLeaf = leaf.AddComponent<Recorder>(log, "leaf");

  // The search upwards begins with the object itself, so leaf finds its own component and not the
  // one at the root.
  EXPECT_EQ(leaf.GetComponentInParent<Recorder>(), &atLeaf);
  EXPECT_EQ(middle.GetComponentInParent<Recorder>(), &atRoot);
  EXPECT_EQ(middle.GetComponentInChildren<Recorder>(), &atLeaf);
  EXPECT_EQ(root.GetComponentsInChildren<Recorder>().size(), 2u);
  EXPECT_EQ(middle.GetComponent<Recorder>(), nullptr);

  leaf.SetActive(false);
  // Searches downwards skip inactive objects unless asked to include them with true, as in the
  // next check.
  EXPECT_EQ(middle.GetComponentInChildren<Recorder>(), nullptr);
  EXPECT_EQ(middle.GetComponentInChildren<Recorder>(true), &atLeaf);
  // Searching the world by type leaves out inactive objects as well: just the recorder at the root
  // is counted.
  EXPECT_EQ(device.world().FindObjectsOfType<Recorder>().size(), 1u);
}

// Compares lookups over the whole device, which see active objects, with lookups below a given
// object, which do not care.
TEST(Lifecycle, FindByNamePathAndTagSeesOnlyActiveObjects) {
  Device device;
  GameObject& ui = device.CreateObject("UI");
  GameObject& panel = device.CreateObject("Panel", &ui);
  GameObject& button = device.CreateObject("Button", &panel);
  button.SetTag("Player");
  GameObject& other = device.CreateObject("Other");
  other.SetTag("Player");

  EXPECT_EQ(device.Find("Button"), &button);
  EXPECT_EQ(device.Find("UI/Panel/Button"), &button);
  EXPECT_EQ(device.Find("Panel/Button"), nullptr);  // a path starts at a root
  // The path is relative to the object it is called on, so the same text that failed from the
  // device succeeds here.
  EXPECT_EQ(ui.FindChild("Panel/Button"), &button);
  EXPECT_EQ(device.FindGameObjectsWithTag("Player").size(), 2u);

  panel.SetActive(false);
  // The button's own switch is still on, but its inactive parent is enough to hide it from the
  // search.
  EXPECT_EQ(device.Find("Button"), nullptr);
  EXPECT_EQ(ui.FindChild("Panel/Button"), &button);  // child lookup includes inactive ones
  // Both objects carry the tag, and the hidden button no longer counts, so this must give the
  // other one.
  EXPECT_EQ(device.FindWithTag("Player"), &other);
}

TEST(Hierarchy, SiblingOrderAndReparenting) {
  Device device;
  GameObject& parent = device.CreateObject("parent");
  GameObject& a = device.CreateObject("a", &parent);
  GameObject& b = device.CreateObject("b", &parent);
  GameObject& c = device.CreateObject("c", &parent);
  // The order starts as a, b, c and becomes c, a, b. Moving a to the end then gives c, b, a, with
  // b at index 1 both times checked by position.
  c.SetAsFirstSibling();
  EXPECT_EQ(&parent.GetChild(0), &c);
  EXPECT_EQ(a.GetSiblingIndex(), 1u);
  a.SetAsLastSibling();
  EXPECT_EQ(&parent.GetChild(2), &a);
  EXPECT_EQ(b.GetSiblingIndex(), 1u);
  EXPECT_THROW((void)parent.GetChild(3), std::out_of_range);

  // Hanging an object below itself or its own descendant would close a loop in the tree, so both
  // are refused.
  EXPECT_THROW(parent.SetParent(&b), std::invalid_argument);  // own descendant
  EXPECT_THROW(parent.SetParent(&parent), std::invalid_argument);
  Device otherDevice;
  // An object belongs to the world of its device and cannot be hung below an object of another
  // one.
  EXPECT_THROW(b.SetParent(&otherDevice.CreateObject("foreign")), std::invalid_argument);

  // A null parent makes b a root of the world beside parent, which keeps c and a.
  b.SetParent(nullptr);
  EXPECT_EQ(parent.childCount(), 2u);
  EXPECT_EQ(b.parent(), nullptr);
  EXPECT_EQ(device.world().roots().size(), 2u);
}

TEST(Hierarchy, ReparentingUnderAnInactiveParentDisablesComponents) {
  Log log;  // outlives the device, whose shutdown still logs
  Device device;
  GameObject& hidden = device.CreateObject("hidden");
  hidden.SetActive(false);
  GameObject& object = device.CreateObject("object");
  object.AddComponent<Recorder>(log, "object");
  // Drops the Awake and OnEnable entries from adding the component, so what follows comes from the
  // move alone.
  log.clear();
  object.SetParent(&hidden);
  // The move itself disables the component, with no step in between, just as if an ancestor had
  // been switched off.
  EXPECT_THAT(log, ElementsAre("object.OnDisable"));
  EXPECT_FALSE(object.activeInHierarchy());
}

// Layers run from 0 to 31. The upper bound is tested on both sides, and -1 stands just below the
// lower one.
TEST(Hierarchy, LayerOutsideRangeIsRefused) {
  Device device;
  GameObject& object = device.CreateObject("a");
  object.SetLayer(31);
  EXPECT_EQ(object.layer(), 31);
  EXPECT_THROW(object.SetLayer(32), std::out_of_range);
  EXPECT_THROW(object.SetLayer(-1), std::out_of_range);
}

}  // namespace
}  // namespace tavro::engine
