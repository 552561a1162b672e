#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::engine {

class Device;
class GameObject;

// Builds one instance of a template as a new root object of the device's
// world and returns it. Device::Instantiate places it afterwards.
using TemplateFactory = std::function<GameObject&(Device& device)>;

// Spawnable templates by name (code registers factories; content loaders
// register factories built from data).
class Templates {
 public:
  // Throws std::invalid_argument for an empty name or factory.
  void Register(std::string name, TemplateFactory factory);
  [[nodiscard]] bool Has(std::string_view name) const;
  // Throws std::out_of_range naming the template when it is unknown.
  [[nodiscard]] const TemplateFactory& Get(std::string_view name) const;
  [[nodiscard]] std::vector<std::string> Names() const;

 private:
  std::map<std::string, TemplateFactory, std::less<>> factories_;
};

}  // namespace tavro::engine
