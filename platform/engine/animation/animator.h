#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/component.h"

namespace tavro::engine {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultFloat = 0.0f;
  int defaultInt = 0;
  bool defaultBool = false;
};

// A test of one parameter. If / IfNot read a bool or trigger; Greater / Less
// compare a float or int with the threshold; Equals / NotEqual an int.
enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  std::string parameter;
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0.0f;
};

// Moves a layer from state `from` (empty: from any other state) to `to` when
// every condition holds. Triggers tested by the transition taken are used up.
struct AnimatorTransition {
  std::string from;
  std::string to;
  std::vector<AnimatorCondition> conditions;
};

struct AnimatorLayer {
  std::string name;
  float defaultWeight = 1.0f;
  std::string defaultState;
  std::vector<AnimatorTransition> transitions;  // tried in order; the first that holds is taken
};

// The parameters and layers an Animator runs on, shared by every animator of
// a kind of character.
struct AnimatorController {
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer> layers;
};

// The state-machine animation player: named parameters the game sets every
// frame, layer weights, and per layer a current state moved by the
// controller's transitions once per frame. Unknown parameter names, a
// parameter used as the wrong type and layer indices out of range are refused
// with exceptions that name them.
class Animator : public Component {
 public:
  // Checks the controller (unique names, conditions on existing parameters
  // of a fitting type; std::invalid_argument otherwise) and resets every
  // parameter, weight and state to the controller's defaults.
  void SetController(std::shared_ptr<const AnimatorController> controller);
  [[nodiscard]] const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }

  [[nodiscard]] const std::string& avatar() const { return avatar_; }
  void SetAvatar(std::string avatar) { avatar_ = std::move(avatar); }
  // When false, disabling the animator returns it to the controller's defaults.
  [[nodiscard]] bool keepAnimatorStateOnDisable() const { return keepStateOnDisable_; }
  void SetKeepAnimatorStateOnDisable(bool keep) { keepStateOnDisable_ = keep; }

  void SetFloat(std::string_view name, float value);
  [[nodiscard]] float GetFloat(std::string_view name) const;
  void SetInteger(std::string_view name, int value);
  [[nodiscard]] int GetInteger(std::string_view name) const;
  void SetBool(std::string_view name, bool value);
  // A bool's value, or whether a trigger is set.
  [[nodiscard]] bool GetBool(std::string_view name) const;
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  [[nodiscard]] bool HasParameter(std::string_view name) const;

  [[nodiscard]] std::size_t layerCount() const { return layers_.size(); }
  [[nodiscard]] const std::string& GetLayerName(std::size_t layer) const;
  // -1 when there is no layer of that name.
  [[nodiscard]] int GetLayerIndex(std::string_view name) const;
  [[nodiscard]] float GetLayerWeight(std::size_t layer) const;
  void SetLayerWeight(std::size_t layer, float weight);  // clamped to [0, 1]

  [[nodiscard]] const std::string& currentStateName(std::size_t layer = 0) const;
  [[nodiscard]] bool IsInState(std::string_view state, std::size_t layer = 0) const;

 private:
  struct Value {
    float f = 0.0f;
    int i = 0;
    bool b = false;
  };
  struct LayerState {
    float weight = 1.0f;
    std::string state;
  };

  void OnDisable() override;
  void Update() override;

  void ResetToDefaults();
  [[nodiscard]] std::size_t Index(std::string_view name, AnimatorParameterType a, AnimatorParameterType b) const;
  [[nodiscard]] std::size_t Index(std::string_view name, AnimatorParameterType type) const {
    return Index(name, type, type);
  }
  [[nodiscard]] const LayerState& Layer(std::size_t layer) const;
  void CheckLayer(std::size_t layer) const;
  [[nodiscard]] bool Holds(const AnimatorCondition& condition) const;

  std::shared_ptr<const AnimatorController> controller_;
  std::map<std::string, std::size_t, std::less<>> parameterIndex_;
  std::vector<Value> values_;
  std::vector<LayerState> layers_;
  std::string avatar_;
  bool keepStateOnDisable_ = false;
};

}  // namespace tavro::engine
