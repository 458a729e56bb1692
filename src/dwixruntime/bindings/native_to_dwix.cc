// ConvertToDwix: a native value to a data value, walked beside its binding type.
#include <chrono>
#include <cstdio>
#include <string>

#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/conversion_errors.h"
#include "dwixruntime/bindings/date_time.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/bindings/uri.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::bindings {
namespace {

using base::reflect::Kind;
using base::reflect::Type;
using base::reflect::TypeOf;
using conversion::Errors;
using conversion::Fail;
using conversion::Then;
using data::DataValuePtr;

// An absent value has no type, so it is reported with "nil" as the actual type.
Errors Unexpected(std::string_view expected, NativeRef actual) {
  return Fail("dwix.bindings.typeconverter.unexpected.runtime.value",
              {{"expectedType", std::string(expected)},
               {"actualType", native::DisplayName(actual.type())}});
}

// The data value a handle holds (a data value, a dynamic structure or an error value), or null
// when the native value is none.
DataValuePtr HeldValue(NativeRef v) {
  // Types are compared exactly, which is what makes the static casts valid. An empty handle also
  // gives null, so callers cannot tell it from a value of another type and report both alike.
  if (v.type() == TypeOf<DataValuePtr>()) return *static_cast<const DataValuePtr*>(v.ptr());
  if (v.type() == TypeOf<std::shared_ptr<data::StructValue>>()) {
    return *static_cast<const std::shared_ptr<data::StructValue>*>(v.ptr());
  }
  if (v.type() == TypeOf<std::shared_ptr<data::ErrorValue>>()) {
    return *static_cast<const std::shared_ptr<data::ErrorValue>*>(v.ptr());
  }
  return nullptr;
}

bool IsHandle(const Type* t) {
  return t == TypeOf<DataValuePtr>() || t == TypeOf<std::shared_ptr<data::StructValue>>() ||
         t == TypeOf<std::shared_ptr<data::ErrorValue>>();
}

// "2021-03-04T05:06:07.089Z": the instant in UTC, cut (not rounded) to milliseconds.
std::string DateTimeText(const DateTime& t) {
  using namespace std::chrono;
  // Division truncates toward zero, so times before 1970 need one day less to keep the second of
  // the day between 0 and 86399. For -1 the quotient is 0 and the remainder -1, giving day -1 and
  // second 86399, which is 23:59:59 on 1969-12-31.
  const int64_t days = t.unix_seconds / 86400 - (t.unix_seconds % 86400 < 0 ? 1 : 0);
  const int64_t sod = t.unix_seconds - days * 86400;
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  char buf[64];
  // Integer division does the cutting: 89,999,999 nanoseconds print as .089. Second 18367 of the
  // day splits into 5 hours, 6 minutes and 7 seconds.
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(sod / 3600),
                static_cast<int>(sod / 60 % 60), static_cast<int>(sod % 60),
                static_cast<int>(t.nanos / 1'000'000));
  return buf;
}

// Walks a native value and its binding type together, choosing the branch by the binding and then
// checking that the native type fits. Each successful Visit leaves its result in the single member
// outValue_, and the container branches call Visit again for their parts. A container therefore
// has to store a part's result before it visits the next one, and builds its own value in a local
// until Done. After a failure outValue_ may still hold an earlier part, so it is meaningful only
// when Visit returned no errors.
class NativeToDwixDataValueVisitor {
 public:
  // Converts `in` (absent when it has no type) by `bt`; the value is left in OutputValue().
  Errors Visit(NativeRef in, const BindingTypePtr& bt) {
    if (bt == nullptr) return Fail("dwix.bindings.typeconverter.nil.type");
    // Kinds are told apart by the address of their kind object, not by name, so a binding type
    // must return the shared object itself from Kind().
    const BindingKind* kind = &bt->Kind();
    if (kind == &IntegerBindingType)
      return Scalar<int64_t>(in, "int64",
                             [](const int64_t& n) { return data::NewIntegerValue(n); });
    if (kind == &DoubleBindingType)
      return Scalar<double>(in, "float64", [](const double& d) { return data::NewDoubleValue(d); });
    if (kind == &BooleanBindingType)
      return Scalar<bool>(in, "bool", [](const bool& b) { return data::NewBooleanValue(b); });
    if (kind == &StringBindingType || kind == &IdBindingType) {
      return Scalar<std::string>(in, "string",
                                 [](const std::string& s) { return data::NewStringValue(s); });
    }
    if (kind == &SecretBindingType)
      return Scalar<std::string>(in, "string",
                                 [](const std::string& s) { return data::NewSecretValue(s); });
    if (kind == &DateTimeBindingType) {
      return Scalar<DateTime>(in, native::DisplayName(TypeOf<DateTime>()), [](const DateTime& t) {
        return data::NewStringValue(DateTimeText(t));
      });
    }
    if (kind == &UriBindingType) {
      return Scalar<Uri>(in, native::DisplayName(TypeOf<Uri>()),
                         [](const Uri& u) { return data::NewStringValue(u.String()); });
    }
    if (kind == &BlobBindingType) return Blob(in);
    if (kind == &EnumBindingType) return Enum(in);
    if (kind == &VoidBindingType) return Done(std::make_shared<data::VoidValue>());
    if (kind == &OpaqueBindingType) {
      // The held pointer goes into the output as it is, so the result shares the data value with
      // the native object.
      DataValuePtr held = HeldValue(in);
      if (held == nullptr) return Unexpected("DataValue", in);
      return Done(held);
    }
    if (kind == &AnyErrorBindingType) {
      auto error = data::ValueAs<data::ErrorValue>(HeldValue(in));
      if (error == nullptr) return Unexpected("ErrorValue", in);
      return Done(error);
    }
    if (auto d = KindAs<DynamicStructType>(*bt, DynamicStructBindingType))
      return DynamicStruct(in, *d);
    if (auto o = KindAs<OptionalType>(*bt, OptionalBindingType)) return Optional(in, *o);
    if (auto s = KindAs<StructType>(*bt, StructBindingType)) return Structure(in, *s);
    if (auto r = KindAs<ReferenceType>(*bt, ReferenceBindingType)) {
      // Resolving only here lets binding types refer to each other in a cycle. A localization
      // parameter and its nested message do so, and the recursion ends where the native data has
      // no further nested message.
      BindingTypePtr target = r->Resolve();
      if (auto s = BindingAs<StructType>(target)) return Structure(in, *s);
      return Visit(in, target);
    }
    if (auto e = KindAs<ErrorType>(*bt, ErrorBindingType)) return Error(in, *e);
    if (auto l = KindAs<ListType>(*bt, ListBindingType)) return List(in, *l);
    if (auto m = KindAs<MapType>(*bt, MapBindingType)) return Map(in, *m);
    if (auto s = KindAs<SetType>(*bt, SetBindingType)) return Set(in, *s);
    return Fail("dwix.bindings.typeconverter.invalid.type", {{"bindingType", kind->name}});
  }

  const DataValuePtr& OutputValue() const { return outValue_; }

 private:
  Errors Done(DataValuePtr v) {
    outValue_ = std::move(v);
    return {};
  }

  // Requires exactly T, with no numeric widening and no following of references: an int32 or a
  // std::optional<int64_t> is refused for an integer. Optional and FieldValue strip references
  // before they call Visit.
  template <class T, class Make>
  Errors Scalar(NativeRef in, std::string_view expected, const Make& make) {
    if (in.type() != TypeOf<T>()) return Unexpected(expected, in);
    return Done(make(*static_cast<const T*>(in.ptr())));
  }

  Errors Blob(NativeRef in) {
    if (in.type() == nullptr || !in.type()->IsBytes()) return Unexpected("[]uint8", in);
    // A null byte list has length 0 and so becomes an empty blob, unlike a null list, map or set,
    // which is an error in the branches below.
    const size_t n = native::Len(in);
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
      bytes[i] = *static_cast<const uint8_t*>(native::Index(in, i).ptr());
    return Done(data::NewBlobValue(std::move(bytes)));
  }

  Errors Enum(NativeRef in) {
    // Accepts any text-holding type and passes its text on unchecked, so a text that names no
    // member still reaches the output.
    if (in.type() == nullptr || in.type()->kind != Kind::kString) return Unexpected("string", in);
    return Done(data::NewStringValue(*in.type()->ops.text(in.ptr())));
  }

  Errors DynamicStruct(NativeRef in, const DynamicStructType& d) {
    auto s = data::ValueAs<data::StructValue>(HeldValue(in));
    if (s == nullptr) return Unexpected("*data.StructValue", in);
    // The structure is checked against the binding before it is handed on, and a failed check
    // leaves outValue_ untouched.
    if (Errors errs = d.Validate(s); !errs.empty()) return errs;
    return Done(s);
  }

  Errors Optional(NativeRef in, const OptionalType& o) {
    // Absent and null both become an unset optional, while a present but empty list, map or set
    // goes on and becomes a set optional holding an empty value.
    if (in.type() == nullptr || native::IsNull(in)) return Done(data::NewOptionalValue());
    const BindingTypePtr& element = o.ElementType();
    // Handles are tested first and kept whole, because HeldValue recognises the handle type and
    // not what it points to. A reference is followed by one level, and a container is already the
    // element.
    NativeRef target = IsHandle(in.type())              ? in
                       : native::IsReference(in.type()) ? native::Pointee(in)
                                                        : in;
    if (Errors errs = Visit(target, element); !errs.empty()) return errs;
    return Done(data::NewOptionalValue(outValue_));
  }

  // The record a native value is, or refers to; absent for an absent value or a null reference.
  static NativeRef Record(NativeRef in) {
    if (native::IsReference(in.type())) return native::Pointee(in);
    return in;
  }

  // A record field's native value: absent when the record lacks it or it is a null reference,
  // the pointee of a reference, the handle itself for a data value.
  static NativeRef FieldValue(NativeRef record, std::string_view nativeName) {
    std::optional<native::RecordField> f = native::FieldOf(record, nativeName, false);
    if (!f) return NativeRef();
    // A null reference or empty handle becomes absent, so a required string field reports "nil" as
    // its actual type. A null list, map or set keeps its type: Optional still makes it unset, and
    // a required one is refused by its own branch.
    if (native::IsNull(f->value)) {
      return native::IsReference(f->value.type()) || IsHandle(f->value.type()) ? NativeRef()
                                                                               : f->value;
    }
    if (native::IsReference(f->value.type())) return native::Pointee(f->value);
    return f->value;
  }

  Errors Fields(NativeRef record, const RecordBinding& b, data::StructBase& out) {
    for (const auto& [wire, type] : b.Fields()) {
      // The wire name is mapped to the native one first, for example "default_message" to
      // "DefaultMessage". A field the record lacks arrives as absent, which an optional binding
      // turns into an unset value and a required scalar into an error.
      NativeRef value = FieldValue(record, b.CanonicalField(wire));
      // The first bad field ends the walk. Each enclosing structure adds its own field and
      // structure name, so the errors describe the way down to the value.
      if (Errors errs = Visit(value, type); !errs.empty()) {
        return Then(std::move(errs), "dwix.bindings.typeconverter.struct.field.invalid",
                    {{"fieldName", wire}, {"structName", b.Name()}});
      }
      out.SetField(wire, outValue_);
    }
    return {};
  }

  Errors Structure(NativeRef in, const StructType& s) {
    NativeRef record = Record(in);
    if (record.type() == nullptr) return Fail("dwix.bindings.typeconverter.value.nil");
    // Only the struct kind is required, not the exact record type of the binding: fields are
    // looked up by name, so another record with the same fields converts too.
    if (record.type()->kind != Kind::kStruct) {
      return Unexpected(native::DisplayName(s.BindingStruct()), record);
    }
    auto out = data::NewStructValue(s.Name());
    if (Errors errs = Fields(record, s, *out); !errs.empty()) return errs;
    if (Errors errs = s.Validate(out); !errs.empty()) return errs;
    return Done(out);
  }

  Errors Error(NativeRef in, const ErrorType& e) {
    NativeRef record = Record(in);
    if (record.type() == nullptr) return Fail("dwix.bindings.typeconverter.value.nil");
    if (record.type()->kind != Kind::kStruct) {
      return Unexpected(native::DisplayName(e.BindingStruct()), record);
    }
    // The fields go into an ERROR value instead of a structure; Fields can serve both because it
    // writes through the common base.
    auto out = data::NewErrorValue(e.Name());
    if (Errors errs = Fields(record, e, *out); !errs.empty()) return errs;
    return Done(out);
  }

  Errors List(NativeRef in, const ListType& l) {
    if (in.type() == nullptr || native::IsNull(in)) {
      return Fail("dwix.bindings.typeconverter.value.nil");
    }
    if (in.type()->kind != Kind::kSlice && in.type()->kind != Kind::kArray) {
      return Unexpected(native::DisplayName(l.BindingStruct()), in);
    }
    auto out = data::NewListValue();
    const size_t n = native::Len(in);
    out->List().reserve(n);
    for (size_t i = 0; i < n; ++i) {
      // The index is counted from 0 and names the element that failed; elements after it are not
      // visited.
      if (Errors errs = Visit(native::Index(in, i), l.ElementType()); !errs.empty()) {
        return Then(std::move(errs), "dwix.bindings.typeconverter.list.entry.invalid",
                    {{"index", std::to_string(i)}});
      }
      out->Add(outValue_);
    }
    return Done(out);
  }

  // Only text keys are quoted in messages; a map keyed by int64 shows "<int64 key>" instead.
  static std::string KeyText(NativeRef key) {
    if (key.type()->kind == Kind::kString) return *key.type()->ops.text(key.ptr());
    return "<" + native::DisplayName(key.type()) + " key>";
  }

  Errors Map(NativeRef in, const MapType& m) {
    if (in.type() == nullptr || native::IsNull(in)) {
      return Fail("dwix.bindings.typeconverter.value.nil");
    }
    if (in.type()->kind != Kind::kMap)
      return Unexpected(native::DisplayName(m.BindingStruct()), in);
    auto out = data::NewListValue();
    // A map travels as a list of "map-entry" structures, and the mark is what distinguishes it
    // from an ordinary list.
    out->MarkAsMap();
    Errors failed;
    native::ForEachEntry(in, [&](NativeRef key, NativeRef value) {
      // The iteration offers no way to stop early, so once an entry has failed the remaining ones
      // are skipped here and the first failure is the one returned.
      if (!failed.empty()) return;
      auto entry = data::NewStructValue("map-entry");
      if (Errors errs = Visit(key, m.KeyType); !errs.empty()) {
        failed = Then(std::move(errs), "dwix.bindings.typeconverter.dict.key.invalid");
        return;
      }
      // The key has to be stored before the value is visited, because that visit overwrites
      // outValue_.
      entry->SetField("key", outValue_);
      if (Errors errs = Visit(value, m.ValueType); !errs.empty()) {
        failed = Then(std::move(errs), "dwix.bindings.typeconverter.dict.value.invalid",
                      {{"key", KeyText(key)}});
        return;
      }
      entry->SetField("value", outValue_);
      out->Add(std::move(entry));
    });
    if (!failed.empty()) return failed;
    return Done(out);
  }

  Errors Set(NativeRef in, const SetType& s) {
    if (in.type() == nullptr || native::IsNull(in)) {
      return Fail("dwix.bindings.typeconverter.value.nil");
    }
    // A native set presents itself as a map whose values are empty records, hence the map kind
    // here and the ignored second argument below.
    if (in.type()->kind != Kind::kMap)
      return Unexpected(native::DisplayName(s.BindingStruct()), in);
    auto out = data::NewListValue();
    Errors failed;
    native::ForEachEntry(in, [&](NativeRef member, NativeRef) {
      if (!failed.empty()) return;
      if (Errors errs = Visit(member, s.ElementType()); !errs.empty()) {
        failed = Then(std::move(errs), "dwix.bindings.typeconverter.set.invalid");
        return;
      }
      out->Add(outValue_);
    });
    if (!failed.empty()) return failed;
    return Done(out);
  }

  DataValuePtr outValue_;
};

}  // namespace

// Converts with a fresh visitor on each call, so no state passes between conversions. The result
// is either a value with no errors or a null value with the errors; a partly built value is not
// returned.
Converted<data::DataValuePtr> TypeConverter::ConvertToDwix(
    const NativeValue& native, const BindingTypePtr& bindingType) const {
  if (bindingType == nullptr) {
    return {nullptr, {l10n::NewRuntimeErrorNoParam("dwix.bindings.typeconverter.nil.type")}};
  }
  NativeRef in = native::RefOf(native);
  // A null reference, container or handle at the top is treated like no value at all, so an
  // optional binding gives an unset value and a structure or list binding reports a nil value.
  if (native::IsNull(in)) in = NativeRef();
  NativeToDwixDataValueVisitor visitor;
  if (Errors errs = visitor.Visit(in, bindingType); !errs.empty()) return {nullptr, errs};
  return {visitor.OutputValue(), {}};
}

}  // namespace peldor::dwixruntime::bindings
