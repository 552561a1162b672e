/*
 * Maps template names to factories, refusing empty names and empty factories on entry so that a
 * factory found by Get can be called.
 */
#include "platform/engine/templates.h"

#include <stdexcept>
#include <utility>

#include "platform/engine/map_keys.h"

namespace tavro::engine {

void Templates::Register(std::string name, TemplateFactory factory) {
  if (name.empty()) throw std::invalid_argument("a template needs a name");
  if (!factory) throw std::invalid_argument("template \"" + name + "\" registered without a factory");
  // An existing entry is assigned in place, so a reference obtained earlier from Get then refers
  // to the new factory.
  factories_.insert_or_assign(std::move(name), std::move(factory));
}

bool Templates::Has(std::string_view name) const { return factories_.find(name) != factories_.end(); }

const TemplateFactory& Templates::Get(std::string_view name) const {
  const auto found = factories_.find(name);
  if (found == factories_.end()) throw std::out_of_range("no template named \"" + std::string(name) + "\"");
  return found->second;
}

std::vector<std::string> Templates::Names() const { return KeysOf(factories_); }

}  // namespace tavro::engine
