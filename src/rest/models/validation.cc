/*
 * Walks a value's reflect descriptor and turns broken rules into errors. ValidateValue starts the
 * walk; checkRecord goes through the fields and hands present values to checkContent, which picks
 * the check by kind and may lead back to checkRecord for nested records. The field's JSON name
 * travels down with the walk, because a list or a text does not know which field holds it.
 * checkRecord gathers its failures, while checkList stops at the first.
 */
#include "rest/models/validation.h"

#include <algorithm>
#include <utility>

#include "base/http/status_error.h"
#include "base/openapi/model.h"
#include "base/reflect/kind.h"

namespace peldor::rest::models {
namespace {

using base::reflect::Field;
using base::reflect::Kind;
using base::reflect::Type;
using base::reflect::Value;

base::Error checkContent(Value v, const std::string& name);

// Fields of other types have no absent state, so a blank text or a zero number is never reported
// as required.
bool canBeAbsent(const Type* type) { return type->kind == Kind::kPtr || type->nilable; }

// The JSON name of a field, which every failure of it carries.
std::string jsonName(const Field& field) {
  std::string name = field.tag.Get("json").name;
  return name.empty() ? field.name : name;
}

base::Error checkRecord(Value record) {
  base::openapi::CompositeValidationError failures;
  const Type* type = record.type();
  for (size_t i = 0; i < type->fields.size(); ++i) {
    const Field& field = type->fields[i];
    const std::string name = jsonName(field);
    Value value = record.Field(i);
    if (canBeAbsent(field.type) && value.IsNil()) {
      if (!field.tag.Get("json").Has("omitempty")) {
        failures.Errors.push_back(base::openapi::RequiredFailure(name, kBodyLocation));
      }
      continue;
    }
    if (base::Error err = checkContent(value, name)) failures.Errors.push_back(std::move(err));
  }
  if (failures.Errors.empty()) return {};
  return base::Error::WithPayload("validation failure list", std::move(failures));
}

base::Error checkList(Value list, const std::string& name) {
  const Type* type = list.type();
  const size_t n = type->ops.len(list.ptr());
  // In [null, {"type":"VM"}, {"type":"HOST"}] the null is skipped, the second element fails for
  // its missing id_value and the third is not looked at. The error carries no index.
  for (size_t i = 0; i < n; ++i) {
    Value element(type->elem, type->ops.index(list.ptr(), i));
    if (element.IsNil()) continue;
    if (base::Error err = checkContent(element, name)) return err;
  }
  return {};
}

base::Error checkEnum(Value v, const EnumValuesOps& ops, const std::string& name) {
  const std::string& text = *v.type()->ops.text(v.ptr());
  if (text.empty()) return {};
  const std::vector<std::string>& values = ops.values();
  if (std::find(values.begin(), values.end(), text) != values.end()) return {};
  return NewEnumFailure(name, kBodyLocation, values);
}

// The checks of a present value held under the field `name`.
base::Error checkContent(Value v, const std::string& name) {
  const Type* type = v.type();
  switch (type->kind) {
    case Kind::kPtr:
      return checkContent(v.Elem(), name);
    case Kind::kSlice:
      return checkList(v, name);
    case Kind::kStruct:
      return type->is_time ? base::Error() : checkRecord(v);
    case Kind::kString:
      if (const auto* ops = static_cast<const EnumValuesOps*>(type->FindHook(kEnumValuesHookKey))) {
        return checkEnum(v, *ops, name);
      }
      return {};
    default:
      return {};
  }
}

}  // namespace

base::Error NewEnumFailure(std::string name, std::string in, std::vector<std::string> values) {
  std::string text = name + " in " + in + " should be one of [";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ' ';
    text += values[i];
  }
  text += ']';
  // The cause takes a copy of the text, so it must be built before the text is moved into the
  // outer error.
  base::Error code = base::http::NewStatusError(kEnumFailCode, text);
  return base::Error::WithPayload(std::move(text),
                                  EnumFailure{std::move(name), std::move(in), std::move(values)},
                                  std::move(code));
}

// A list or an optional passed in directly gives no error: unlike one held by a record, it is not
// walked.
base::Error ValidateValue(Value v) {
  if (v.kind() == Kind::kStruct && !v.type()->is_time) return checkRecord(v);
  if (v.kind() == Kind::kString) return checkContent(v, "");
  return {};
}

}  // namespace peldor::rest::models
