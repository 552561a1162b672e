/*
 * Records lifecycle hooks as text entries in one shared log, so that a test can compare the order
 * of calls across several components and filter that log down to a single hook.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace tavro::engine::testing {

using Log = std::vector<std::string>;

// Writes "<label>.<Hook>" to a shared log for every lifecycle hook it gets.
class Recorder : public Component {
 public:
  // Keeps a pointer to the log, which must outlive the component because shutdown hooks still
  // write to it.
  Recorder(Log& log, std::string label) : log_(&log), label_(std::move(label)) {}

 private:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void Note(const char* hook) { log_->push_back(label_ + "." + hook); }

  Log* log_;
  std::string label_;
};

// Only the entries of `log` that end with `.hook`.
inline Log Only(const Log& log, const std::string& hook) {
  Log out;
  for (const auto& entry : log) {
    // The dot before the suffix makes the match exact: "Update" accepts "a.Update" but not
    // "a.FixedUpdate", where a "d" precedes it.
    if (entry.size() > hook.size() && entry.compare(entry.size() - hook.size(), hook.size(), hook) == 0 &&
        entry[entry.size() - hook.size() - 1] == '.') {
      out.push_back(entry);
    }
  }
  return out;
}

}  // namespace tavro::engine::testing
