/*
 * Gathers definitions by name and references in order of arrival, then points each open reference
 * at the definition of its name. Because matching waits for ResolveReferences, a structure may
 * refer to itself or to one registered later, provided both are added before that call.
 */
#include "dwixruntime/data/reference_resolver.h"

#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::data {

void ReferenceResolver::AddDefinition(std::shared_ptr<const StructDefinition> structDef) {
  std::string name = structDef->Name();
  definitions_.insert_or_assign(std::move(name), std::move(structDef));
}

void ReferenceResolver::AddReference(std::shared_ptr<StructRefDefinition> structRefDef) {
  references_.push_back(std::move(structRefDef));
}

bool ReferenceResolver::IsDefined(std::string_view structName) const {
  return definitions_.contains(structName);
}

std::shared_ptr<const StructDefinition> ReferenceResolver::Definition(
    std::string_view structName) const {
  auto it = definitions_.find(structName);
  // The result is never null, so a null check does not reveal an unknown name; IsDefined does.
  return it == definitions_.end() ? std::make_shared<StructDefinition>() : it->second;
}

std::vector<base::Error> ReferenceResolver::ResolveReferences() {
  for (const auto& ref : references_) {
    // References with a target are skipped, so the call can be repeated after more definitions are
    // added.
    if (ref->Target() != nullptr) continue;
    auto it = definitions_.find(ref->Name());
    if (it == definitions_.end()) {
      return {l10n::NewRuntimeError("dwix.data.structref.structure.not.defined",
                                    {{"referenceType", ref->Name()}})};
    }
    // Targets set before a failure stay set.
    if (base::Error err = ref->SetTarget(it->second)) return {err};
  }
  return {};
}

}  // namespace peldor::dwixruntime::data
