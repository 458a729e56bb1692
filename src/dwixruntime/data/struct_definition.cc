/*
 * Builds structure, error and reference definitions and validates values against them. Structures
 * and errors test the kind, then the name, then hand the fields to one shared routine, which calls
 * each field's own definition and so descends into nested values. A reference passes the value to
 * its target, which lets a structure contain itself. Validation stops at the first failing field
 * and returns its errors from the innermost outwards.
 */
#include "dwixruntime/data/struct_definition.h"

#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::data {
namespace {

// Definitions of these names stand for whatever structure a map entry or an operation's
// arguments arrive in, so the value's name is not compared.
bool AcceptsAnyName(std::string_view name) {
  // The name tested is the definition's, not the value's, and it must match exactly.
  return name == "map-struct" || name == "map-entry" || name == "operation-input";
}

}  // namespace

std::vector<std::string> FieldsDefinition::FieldNames() const {
  std::vector<std::string> names;
  if (fields_ == nullptr) return names;
  names.reserve(fields_->size());
  for (const auto& [name, def] : *fields_) names.push_back(name);
  return names;
}

// Null is returned both for an unknown field and for one stored without a definition; HasField
// tells the two apart.
DataDefinitionPtr FieldsDefinition::Field(std::string_view name) const {
  if (fields_ == nullptr) return nullptr;
  auto it = fields_->find(name);
  return it == fields_->end() ? nullptr : it->second;
}

bool FieldsDefinition::HasField(std::string_view name) const {
  return fields_ != nullptr && fields_->contains(name);
}

std::vector<base::Error> FieldsDefinition::ValidateFields(const StructBase& value,
                                                          bool optional_may_lack) const {
  if (fields_ == nullptr) return {};
  // The map is sorted by name, so if fields "a" and "b" are both missing, only "a" is reported.
  for (const auto& [field, def] : *fields_) {
    // A field made without a definition (logged when it was made) has nothing to check.
    if (def == nullptr) continue;
    auto present = value.Fields().find(field);
    if (present == value.Fields().end()) {
      // Only absence is excused here; an optional field that is present is still validated.
      if (optional_may_lack && def->Type() == OPTIONAL) continue;
      return {l10n::NewRuntimeError("dwix.data.structure.field.missing",
                                    {{"structName", name_}, {"fieldName", field}})};
    }
    std::vector<base::Error> errs = def->Validate(present->second);
    if (!errs.empty()) {
      // Added after the field's own errors, so a bad "b" inside "a" gives the cause, then "b"
      // invalid, then "a" invalid.
      errs.push_back(l10n::NewRuntimeError("dwix.data.structure.field.invalid",
                                           {{"structName", name_}, {"fieldName", field}}));
      return errs;
    }
  }
  return {};
}

std::vector<base::Error> StructDefinition::Validate(const DataValuePtr& value) const {
  auto s = ValueAs<StructValue>(value);
  if (s == nullptr) return STRUCTURE.Validate(value);
  if (s->Name() != Name() && !AcceptsAnyName(Name())) {
    return {l10n::NewRuntimeError("dwix.data.structure.name.mismatch",
                                  {{"actualName", s->Name()}, {"expectedName", Name()}})};
  }
  return ValidateFields(*s, true);
}

// Not symmetric: a definition with field "a" equals one of the same name with "a" and "b", but not
// the other way round.
bool StructDefinition::Equals(const DataDefinitionPtr& other) const {
  auto o = std::dynamic_pointer_cast<const StructDefinition>(other);
  if (o == nullptr || o->Name() != Name()) return false;
  for (const std::string& name : FieldNames()) {
    if (!o->HasField(name)) return false;
  }
  return true;
}

std::vector<base::Error> ErrorDefinition::Validate(const DataValuePtr& value) const {
  auto e = ValueAs<ErrorValue>(value);
  if (e == nullptr) return ERROR.Validate(value);
  if (e->Name() != Name()) {
    return {l10n::NewRuntimeError("dwix.data.structure.name.mismatch",
                                  {{"actualName", e->Name()}, {"expectedName", Name()}})};
  }
  return ValidateFields(*e, false);
}

std::vector<base::Error> StructRefDefinition::Validate(const DataValuePtr& value) const {
  // Target() locks the weak pointer, so the structure stays alive until this validation returns.
  auto target = Target();
  if (target == nullptr) return CheckResolved();
  return target->Validate(value);
}

base::Error StructRefDefinition::SetTarget(
    std::shared_ptr<const StructDefinition> structDefinition) {
  if (structDefinition == nullptr) return base::Error::New("StructDefinition may not be nil");
  // expired() is true for a reference that was never set and also for one whose target has been
  // freed; both count as unresolved.
  if (!structDefinition_.expired()) return base::Error::New("structref already resolved");
  if (structDefinition->Name() != name_) return base::Error::New("type mismatch");
  structDefinition_ = std::move(structDefinition);
  return {};
}

std::vector<base::Error> StructRefDefinition::CheckResolved() const {
  if (!structDefinition_.expired()) return {};
  return {l10n::NewRuntimeError("dwix.data.structref.not.resolved", {{"referenceType", name_}})};
}

std::shared_ptr<const StructDefinition> NewStructDefinition(
    std::string name, std::optional<FieldDefinitions> fields) {
  if (name.empty()) log::Error("StructDefinition name missing");
  if (!fields) log::Error("Missing fields for StructDefinition");
  if (fields) {
    for (const auto& [field, def] : *fields) {
      if (def == nullptr) {
        log::Errorf("Missing value for field %s", field);
        // The result has neither name nor fields, so it accepts only structures whose name is
        // empty.
        return std::make_shared<StructDefinition>();
      }
    }
  }
  return std::make_shared<StructDefinition>(
      std::move(name),
      fields ? std::make_shared<const FieldDefinitions>(std::move(*fields)) : nullptr);
}

std::shared_ptr<const ErrorDefinition> NewErrorDefinition(std::string name,
                                                          std::optional<FieldDefinitions> fields) {
  if (name.empty()) log::Error("ErrorDefinition name missing");
  if (!fields) log::Error("Missing fields for ErrorDefinition");
  if (fields) {
    for (const auto& [field, def] : *fields) {
      if (def == nullptr) log::Error("Missing value for field " + field);
    }
  }
  // Fields without a definition stay in the map, so HasField reports them while ValidateFields
  // passes over them.
  return std::make_shared<ErrorDefinition>(
      std::move(name),
      fields ? std::make_shared<const FieldDefinitions>(std::move(*fields)) : nullptr);
}

std::shared_ptr<StructRefDefinition> NewStructRefDefinition(
    std::string name, std::shared_ptr<const StructDefinition> structDefinition) {
  if (name.empty()) log::Error("StructRef name missing");
  // The name is compared with the target's only in SetTarget, not here. The caller must keep a
  // given target alive, since the reference does not own it.
  return std::make_shared<StructRefDefinition>(std::move(name), std::move(structDefinition));
}

}  // namespace peldor::dwixruntime::data
