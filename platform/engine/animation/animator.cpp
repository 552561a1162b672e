/*
 * Runs one state machine per layer on parameter values that are set by name. SetController
 * validates the shared controller, builds the map from names to indices and fills this animator's
 * own values and layer states. The setters and getters pass through Index, which checks name and
 * type, and Update tests each layer's transitions against the stored values. Holds looks
 * parameters up without a check, relying on the validation done before the controller was stored.
 * The controller is only read here; what changes is kept in the Animator.
 */
#include "platform/engine/animation/animator.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/engine/game_object.h"

namespace tavro::engine {

namespace {

const char* TypeName(AnimatorParameterType type) {
  switch (type) {
    case AnimatorParameterType::Float: return "float";
    case AnimatorParameterType::Int: return "int";
    case AnimatorParameterType::Bool: return "bool";
    case AnimatorParameterType::Trigger: return "trigger";
  }
  return "?";
}

bool ModeFits(AnimatorConditionMode mode, AnimatorParameterType type) {
  switch (mode) {
    case AnimatorConditionMode::If:
    case AnimatorConditionMode::IfNot:
      return type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
    case AnimatorConditionMode::Greater:
    case AnimatorConditionMode::Less: return type == AnimatorParameterType::Float || type == AnimatorParameterType::Int;
    // Floats have no equality test, so Holds can read the int field for these two modes without
    // looking at the type.
    case AnimatorConditionMode::Equals:
    case AnimatorConditionMode::NotEqual: return type == AnimatorParameterType::Int;
  }
  return false;
}

// Throws at the first fault found. Parameters are collected before the layers because every
// condition is checked against that map. State names have no list to be checked against and are
// taken as given, apart from an empty target.
void Validate(const AnimatorController& controller) {
  std::map<std::string, AnimatorParameterType, std::less<>> types;
  for (const AnimatorParameter& parameter : controller.parameters) {
    if (parameter.name.empty()) throw std::invalid_argument("animator parameter with an empty name");
    if (!types.emplace(parameter.name, parameter.type).second) {
      throw std::invalid_argument("animator parameter \"" + parameter.name + "\" is defined twice");
    }
  }
  std::set<std::string, std::less<>> layerNames;
  for (const AnimatorLayer& layer : controller.layers) {
    if (!layerNames.insert(layer.name).second) {
      throw std::invalid_argument("animator layer \"" + layer.name + "\" is defined twice");
    }
    for (const AnimatorTransition& transition : layer.transitions) {
      if (transition.to.empty()) {
        throw std::invalid_argument("animator layer \"" + layer.name + "\" has a transition to no state");
      }
      for (const AnimatorCondition& condition : transition.conditions) {
        const auto it = types.find(condition.parameter);
        if (it == types.end()) {
          throw std::invalid_argument("animator layer \"" + layer.name + "\": transition to \"" + transition.to +
                                      "\" tests unknown parameter \"" + condition.parameter + "\"");
        }
        if (!ModeFits(condition.mode, it->second)) {
          throw std::invalid_argument("animator layer \"" + layer.name + "\": transition to \"" + transition.to +
                                      "\" cannot test " + TypeName(it->second) + " parameter \"" + condition.parameter +
                                      "\" that way");
        }
      }
    }
  }
}

}  // namespace

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  // Validation comes before any member changes, so a refused controller leaves the old one with
  // its values and states in place. Null is accepted and leaves the animator without parameters or
  // layers.
  if (controller) Validate(*controller);
  controller_ = std::move(controller);
  parameterIndex_.clear();
  if (controller_) {
    for (std::size_t i = 0; i < controller_->parameters.size(); ++i) {
      // The same index serves the controller's parameter list and values_, because ResetToDefaults
      // fills values_ in this order.
      parameterIndex_.emplace(controller_->parameters[i].name, i);
    }
  }
  ResetToDefaults();
}

void Animator::ResetToDefaults() {
  values_.clear();
  layers_.clear();
  if (!controller_) return;
  for (const AnimatorParameter& parameter : controller_->parameters) {
    // Every field is filled whatever the parameter's type, and the accessors pick the fitting one.
    // A trigger uses the bool, so a true defaultBool makes it start out set.
    values_.push_back(Value{parameter.defaultFloat, parameter.defaultInt, parameter.defaultBool});
  }
  for (const AnimatorLayer& layer : controller_->layers) {
    // Keeps the same range as SetLayerWeight: a default weight of 1.5 starts as 1.
    layers_.push_back(LayerState{std::clamp(layer.defaultWeight, 0.0f, 1.0f), layer.defaultState});
  }
}

// Takes two types so that GetBool can read bools and triggers; the one-type overload passes its
// type twice. The mismatch message names the first. Without a controller the map is empty and any
// name is refused as unknown.
std::size_t Animator::Index(std::string_view name, AnimatorParameterType a, AnimatorParameterType b) const {
  const auto it = parameterIndex_.find(name);
  if (it == parameterIndex_.end()) {
    throw std::invalid_argument("animator on \"" + gameObject().name() + "\" has no parameter \"" + std::string(name) +
                                "\"");
  }
  const AnimatorParameterType type = controller_->parameters[it->second].type;
  if (type != a && type != b) {
    throw std::invalid_argument("animator parameter \"" + std::string(name) + "\" is a " + TypeName(type) + ", not a " +
                                TypeName(a));
  }
  return it->second;
}

void Animator::SetFloat(std::string_view name, float value) {
  values_[Index(name, AnimatorParameterType::Float)].f = value;
}
float Animator::GetFloat(std::string_view name) const { return values_[Index(name, AnimatorParameterType::Float)].f; }
void Animator::SetInteger(std::string_view name, int value) {
  values_[Index(name, AnimatorParameterType::Int)].i = value;
}
int Animator::GetInteger(std::string_view name) const { return values_[Index(name, AnimatorParameterType::Int)].i; }
void Animator::SetBool(std::string_view name, bool value) {
  values_[Index(name, AnimatorParameterType::Bool)].b = value;
}
bool Animator::GetBool(std::string_view name) const {
  return values_[Index(name, AnimatorParameterType::Bool, AnimatorParameterType::Trigger)].b;
}
void Animator::SetTrigger(std::string_view name) { values_[Index(name, AnimatorParameterType::Trigger)].b = true; }
void Animator::ResetTrigger(std::string_view name) { values_[Index(name, AnimatorParameterType::Trigger)].b = false; }
bool Animator::HasParameter(std::string_view name) const { return parameterIndex_.contains(name); }

const Animator::LayerState& Animator::Layer(std::size_t layer) const {
  CheckLayer(layer);
  return layers_[layer];
}

void Animator::CheckLayer(std::size_t layer) const {
  if (layer >= layers_.size()) {
    throw std::out_of_range("animator on \"" + gameObject().name() + "\" has no layer " + std::to_string(layer) +
                            " (it has " + std::to_string(layers_.size()) + ")");
  }
}

const std::string& Animator::GetLayerName(std::size_t layer) const {
  CheckLayer(layer);
  // CheckLayer also guards the pointer: without a controller layers_ is empty, so the check throws
  // before controller_ is used.
  return controller_->layers[layer].name;
}

int Animator::GetLayerIndex(std::string_view name) const {
  if (!controller_) return -1;
  for (std::size_t i = 0; i < controller_->layers.size(); ++i) {
    if (controller_->layers[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

float Animator::GetLayerWeight(std::size_t layer) const { return Layer(layer).weight; }

void Animator::SetLayerWeight(std::size_t layer, float weight) {
  CheckLayer(layer);
  layers_[layer].weight = std::clamp(weight, 0.0f, 1.0f);
}

const std::string& Animator::currentStateName(std::size_t layer) const { return Layer(layer).state; }

bool Animator::IsInState(std::string_view state, std::size_t layer) const { return Layer(layer).state == state; }

bool Animator::Holds(const AnimatorCondition& condition) const {
  const std::size_t index = parameterIndex_.find(condition.parameter)->second;
  const Value& value = values_[index];
  const bool isInt = controller_->parameters[index].type == AnimatorParameterType::Int;
  // Greater and Less share one float comparison, so an int is converted first. For a bool or
  // trigger this number goes unused.
  const float number = isInt ? static_cast<float>(value.i) : value.f;
  switch (condition.mode) {
    case AnimatorConditionMode::If: return value.b;
    case AnimatorConditionMode::IfNot: return !value.b;
    case AnimatorConditionMode::Greater: return number > condition.threshold;
    case AnimatorConditionMode::Less: return number < condition.threshold;
    // The threshold is cut toward zero before comparing, so 2.9 tests for the int 2.
    case AnimatorConditionMode::Equals: return value.i == static_cast<int>(condition.threshold);
    case AnimatorConditionMode::NotEqual: return value.i != static_cast<int>(condition.threshold);
  }
  return false;
}

// Each layer takes at most one transition per call, so a chain of states advances one step per
// update even when the next conditions already hold. Layers run in order on shared values: a
// trigger used up by layer 0 is already clear when layer 1 is tested in the same call.
void Animator::Update() {
  if (!controller_) return;
  for (std::size_t layer = 0; layer < layers_.size(); ++layer) {
    LayerState& current = layers_[layer];
    for (const AnimatorTransition& transition : controller_->layers[layer].transitions) {
      // An empty `from` leaves out the target state, otherwise the layer would re-enter the state
      // it is in and use up triggers for it. A transition that names the same state in `from` and
      // `to` is still taken.
      const bool fromHere = transition.from.empty() ? transition.to != current.state : transition.from == current.state;
      if (!fromHere) continue;
      // True for an empty list, so a transition without conditions is taken as soon as its turn
      // comes.
      const bool holds = std::all_of(transition.conditions.begin(), transition.conditions.end(),
                                     [this](const AnimatorCondition& c) { return Holds(c); });
      if (!holds) continue;
      // Triggers are cleared only once the whole transition holds. If it tests a set trigger and a
      // bool that is still false, the trigger stays set for a later transition or update.
      for (const AnimatorCondition& condition : transition.conditions) {
        const std::size_t index = parameterIndex_.find(condition.parameter)->second;
        if (controller_->parameters[index].type == AnimatorParameterType::Trigger) values_[index].b = false;
      }
      current.state = transition.to;
      break;
    }
  }
}

void Animator::OnDisable() {
  // The reset covers parameter values and layer weights as well as states, so anything the game
  // set is lost unless the flag is on.
  if (!keepStateOnDisable_) ResetToDefaults();
}

}  // namespace tavro::engine
