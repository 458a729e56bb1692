// ReferenceResolver: points the structure references of one conversion at the structure
// definitions registered by name. Belongs to one conversion on one thread and is dropped after.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dwixruntime/data/struct_definition.h"

namespace peldor::dwixruntime::data {

class ReferenceResolver {
 public:
  // Registers a definition under its name, replacing an earlier one of that name.
  void AddDefinition(std::shared_ptr<const StructDefinition> structDef);
  void AddReference(std::shared_ptr<StructRefDefinition> structRefDef);
  bool IsDefined(std::string_view structName) const;
  // The registered definition, or an empty one.
  std::shared_ptr<const StructDefinition> Definition(std::string_view structName) const;
  // Resolves every reference without a target, in the order added; the first whose name is not
  // registered ends it with "dwix.data.structref.structure.not.defined", and one whose target
  // refuses the definition with that refusal, leaving the later ones unresolved.
  std::vector<base::Error> ResolveReferences();

 private:
  std::map<std::string, std::shared_ptr<const StructDefinition>, std::less<>> definitions_;
  std::vector<std::shared_ptr<StructRefDefinition>> references_;
};

inline ReferenceResolver NewReferenceResolver() { return {}; }

}  // namespace peldor::dwixruntime::data
