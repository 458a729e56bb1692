/*
 * Checks values against the definitions that need more than a bare kind test. An empty error list
 * means the value is accepted. Each check first tries the value as the kind it wants and, failing
 * that, mostly hands it to the DataType constant to word the answer. Lists and optionals then pass
 * their contents to the element definition.
 */
#include "dwixruntime/data/simple_definitions.h"

#include <string>

#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::data {

std::vector<base::Error> OpaqueDefinition::Validate(const DataValuePtr& value) const {
  if (value != nullptr) return {};
  return {l10n::NewRuntimeErrorNoParam("dwix.data.opaque.definition.null.value")};
}

std::vector<base::Error> AnyErrorDefinition::Validate(const DataValuePtr& value) const {
  if (ValueAs<ErrorValue>(value)) return {};
  return ANY_ERROR.Validate(value);
}

std::vector<base::Error> DynamicStructDefinition::Validate(const DataValuePtr& value) const {
  if (ValueAs<StructValue>(value)) return {};
  return DYNAMIC_STRUCTURE.Validate(value);
}

std::shared_ptr<const DynamicStructDefinition> NewDynamicStructDefinition() {
  return std::make_shared<DynamicStructDefinition>(std::vector<DataType>{STRUCTURE});
}

std::vector<base::Error> ListDefinition::Validate(const DataValuePtr& value) const {
  if (ValueAs<StructValue>(value)) return {};
  auto list = ValueAs<ListValue>(value);
  if (list == nullptr) return LIST.Validate(value);
  std::vector<base::Error> errs;
  // Without an element definition the contents go unchecked and any list is accepted.
  if (elementType_ == nullptr) return errs;
  const auto& elements = list->List();
  for (size_t i = 0; i < elements.size(); ++i) {
    std::vector<base::Error> element = elementType_->Validate(elements[i]);
    if (element.empty()) continue;
    errs.insert(errs.end(), element.begin(), element.end());
    // For a list of 1, "a", 2 checked as INTEGER, the element's own errors come first, then this
    // one with index "1"; the loop goes on to the last element.
    errs.push_back(l10n::NewRuntimeError(
        "dwix.data.list.invalid.entry",
        {{"value", std::string(KindName(elements[i]))}, {"index", std::to_string(i)}}));
  }
  return errs;
}

std::vector<base::Error> OptionalDefinition::Validate(const DataValuePtr& value) const {
  auto optional = ValueAs<OptionalValue>(value);
  if (optional == nullptr) return OPTIONAL.Validate(value);
  const DataValuePtr& held = optional->Value();
  // Unset must pass before the element definition sees it: an opaque one, for instance, refuses
  // null.
  if (held == nullptr || optionalElementType_ == nullptr) return {};
  return optionalElementType_->Validate(held);
}

}  // namespace peldor::dwixruntime::data
