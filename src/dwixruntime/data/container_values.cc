/*
 * Gives typed access to the contents of optionals, lists and structures. The accessors look a
 * field up by name, then narrow the stored value with ValueAs, which compares kind tokens. A
 * missing field and a value of the wrong kind give different errors, returned beside an empty
 * result, whereas a bad list index throws. Returned pointers share the stored value, so a change
 * made through one shows up in the tree.
 */
#include <string>

#include "base/errors/panic.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::data {
namespace {

// Ends in a space because the field name is appended directly; kMismatch has none, so its users
// add their own separator.
const std::string kUnknown = "dwix.data.structure.getfield.unknown ";
const std::string kMismatch = "dwix.data.structure.getfield.mismatch";

}  // namespace

base::Result<std::string> OptionalValue::String() const {
  // Tested before the kind, because ValueAs also gives null for an absent value and an unset
  // optional would otherwise be reported as a mismatch.
  if (!IsSet()) return {{}, base::Error::New("dwix.data.optional.getvalue.unset")};
  if (auto s = ValueAs<StringValue>(value_)) return {s->Value(), {}};
  return {{}, base::Error::New("dwix.data.optional.getvalue.mismatch")};
}

base::Result<std::shared_ptr<StructValue>> OptionalValue::Struct() const {
  if (!IsSet()) return {nullptr, base::Error::New("dwix.data.optional.getvalue.unset")};
  if (auto s = ValueAs<StructValue>(value_)) return {s, {}};
  return {nullptr, base::Error::New("dwix.data.optional.getvalue.mismatch")};
}

std::shared_ptr<OptionalValue> NewOptionalValue(DataValuePtr value) {
  return std::make_shared<OptionalValue>(std::move(value));
}

const DataValuePtr& ListValue::Get(size_t index) const {
  // The index is unsigned, so a negative number converted by a caller becomes a huge one and is
  // caught here too. On an empty list every index throws.
  if (index >= list_.size()) {
    throw base::Panic("ListValue.Get: index " + std::to_string(index) + " is outside the list of " +
                      std::to_string(list_.size()) + " elements");
  }
  return list_[index];
}

std::shared_ptr<ListValue> NewListValue() { return std::make_shared<ListValue>(); }

std::vector<std::string> StructBase::FieldNames() const {
  std::vector<std::string> names;
  names.reserve(fields_.size());
  for (const auto& [name, value] : fields_) names.push_back(name);
  return names;
}

// Success means only that the name exists: a field stored as a null pointer comes back as null
// with no error.
base::Result<DataValuePtr> StructBase::Field(std::string_view field) const {
  auto it = fields_.find(field);
  if (it == fields_.end()) return {nullptr, base::Error::New(kUnknown + std::string(field))};
  return {it->second, {}};
}

// Replaces the value when the field already exists, so a name occurs once at most.
void StructBase::SetField(std::string field, DataValuePtr value) {
  fields_.insert_or_assign(std::move(field), std::move(value));
}

void StructBase::SetStringField(std::string field, std::string value) {
  SetField(std::move(field), NewStringValue(std::move(value)));
}

base::Result<std::shared_ptr<ListValue>> StructBase::List(std::string_view field) const {
  auto it = fields_.find(field);
  if (it == fields_.end()) {
    // List and Struct log a missing field as well as returning the error; the other accessors only
    // return it.
    log::Errorf("Error getting list for %s", field);
    return {nullptr, base::Error::New(kUnknown + std::string(field))};
  }
  if (auto list = ValueAs<ListValue>(it->second)) return {list, {}};
  return {nullptr, base::Error::New(kMismatch + " " + std::string(field))};
}

base::Result<std::shared_ptr<StructValue>> StructBase::Struct(std::string_view field) const {
  auto it = fields_.find(field);
  if (it == fields_.end()) {
    log::Errorf("Error getting struct for %s", field);
    return {nullptr, base::Error::New(kUnknown + std::string(field))};
  }
  // The match is on the exact kind, so an ErrorValue is a mismatch here although it shares the
  // StructBase accessors; AsStructBase accepts both.
  if (auto s = ValueAs<StructValue>(it->second)) return {s, {}};
  return {nullptr, base::Error::New(kMismatch + " " + std::string(field))};
}

base::Result<std::string> StructBase::String(std::string_view field) const {
  auto it = fields_.find(field);
  if (it == fields_.end()) return {{}, base::Error::New(kUnknown + std::string(field))};
  // A field that is present but null ends as a mismatch, not as unknown: the message then says
  // "but got nil".
  if (auto s = ValueAs<StringValue>(it->second)) return {s->Value(), {}};
  return {{},
          base::Error::New(kMismatch + ". Expected string but got " +
                           std::string(KindName(it->second)))};
}

base::Result<std::shared_ptr<ErrorValue>> StructBase::Error(std::string_view field) const {
  auto it = fields_.find(field);
  if (it == fields_.end()) return {nullptr, base::Error::New(kUnknown + std::string(field))};
  if (auto e = ValueAs<ErrorValue>(it->second)) return {e, {}};
  return {nullptr, base::Error::New(kMismatch + ". Expected Error but got " +
                                    std::string(KindName(it->second)))};
}

base::Result<std::shared_ptr<OptionalValue>> StructBase::Optional(std::string_view field) const {
  auto it = fields_.find(field);
  if (it == fields_.end()) return {nullptr, base::Error::New(kUnknown + std::string(field))};
  if (auto o = ValueAs<OptionalValue>(it->second)) return {o, {}};
  return {nullptr, base::Error::New(kMismatch + " " + std::string(field) + "Optional" +
                                    std::string(KindName(it->second)))};
}

std::shared_ptr<StructValue> NewStructValue(std::string name, FieldMap fields) {
  return std::make_shared<StructValue>(std::move(name), std::move(fields));
}

std::shared_ptr<ErrorValue> NewErrorValue(std::string name, FieldMap fields) {
  return std::make_shared<ErrorValue>(std::move(name), std::move(fields));
}

// Lets callers read fields without caring whether they hold a structure or an error; null for an
// absent value or another kind.
std::shared_ptr<StructBase> AsStructBase(const DataValuePtr& v) {
  if (auto s = ValueAs<StructValue>(v)) return s;
  if (auto e = ValueAs<ErrorValue>(v)) return e;
  return nullptr;
}

}  // namespace peldor::dwixruntime::data
