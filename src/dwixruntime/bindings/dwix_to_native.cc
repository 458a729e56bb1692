// ConvertToNative: a data value to the native value its binding type describes. Results are
// written straight into their place (a record's field, a list's element, a map's entry), so no
// native value is copied on the way.
#include <string>

#include "base/gofmt/rfc3339.h"
#include "base/gofmt/strconv.h"
#include "base/json/base64.h"
#include "base/json/parse.h"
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
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::bindings {
namespace {

using base::reflect::Kind;
using base::reflect::Type;
using base::reflect::TypeOf;
using conversion::Errors;
using conversion::Fail;
using conversion::Then;
using data::DataValuePtr;

// The pattern date-time texts must follow, as messages name it.
constexpr std::string_view kDwixDateTimeFormat = "YYYY-MM-DDThh:mm:ss[.fraction](Z|+hh:mm|-hh:mm)";

// The JSON text a STRING value holds, read as one value; none when it is not one.
std::optional<base::json::Value> JsonText(const std::string& text) {
  // Callers use only a null, a number or a boolean from the result, so nested values are of no use
  // to them. A parse error becomes nullopt, and the caller then reports the kind it expected.
  base::json::ParseOptions options;
  options.max_depth = 1;
  auto [v, err] = base::json::Parse(text, options);
  if (err) return std::nullopt;
  return v;
}

// The native type that holds the required form of a binding type's values; null for kinds that
// produce no value (void) or a binding type that names no native type.
const Type* RequiredType(const BindingTypePtr& bt) {
  if (bt == nullptr) return nullptr;
  // Kinds are compared by address, not by name, so a kind object defined elsewhere matches none of
  // these even if it carries the same name.
  const BindingKind* kind = &bt->Kind();
  if (kind == &IntegerBindingType) return TypeOf<int64_t>();
  if (kind == &DoubleBindingType) return TypeOf<double>();
  if (kind == &BooleanBindingType) return TypeOf<bool>();
  if (kind == &StringBindingType || kind == &IdBindingType || kind == &SecretBindingType) {
    return TypeOf<std::string>();
  }
  if (kind == &BlobBindingType) return TypeOf<std::vector<uint8_t>>();
  if (kind == &DateTimeBindingType) return TypeOf<DateTime>();
  if (kind == &UriBindingType) return TypeOf<Uri>();
  if (kind == &OpaqueBindingType) return TypeOf<DataValuePtr>();
  if (kind == &DynamicStructBindingType) return TypeOf<std::shared_ptr<data::StructValue>>();
  if (kind == &AnyErrorBindingType) return TypeOf<std::shared_ptr<data::ErrorValue>>();
  if (auto e = BindingAs<EnumType>(bt)) return e->BindingStruct();
  // An optional has the same native type as its element. That the value was absent is therefore
  // not visible in the type and has to be told separately, through IsNull().
  if (auto o = BindingAs<OptionalType>(bt)) return RequiredType(o->ElementType());
  if (auto l = BindingAs<ListType>(bt)) return l->BindingStruct();
  if (auto s = BindingAs<SetType>(bt)) return s->BindingStruct();
  if (auto m = BindingAs<MapType>(bt)) return m->BindingStruct();
  if (auto s = BindingAs<StructType>(bt)) return s->BindingStruct();
  if (auto e = BindingAs<ErrorType>(bt)) return e->BindingStruct();
  if (auto r = BindingAs<ReferenceType>(bt)) return RequiredType(r->Resolve());
  return nullptr;
}

// The kind a missing value of `bt` was expected to be. A record bound by reference is a
// STRUCTURE to the caller, who never sees the reference.
std::string_view ExpectedKind(const BindingType& bt) {
  if (auto r = KindAs<ReferenceType>(bt, ReferenceBindingType)) {
    if (BindingTypePtr target = r->Resolve()) return target->Type().String();
  }
  return bt.Type().String();
}

// Ten or more fraction digits: RFC 3339 texts of the wire carry at most nine.
bool TooManyFractionDigits(std::string_view text) {
  // The search starts at the 'T', so a point in the date part does not count.
  // "2024-01-01T00:00:00.1234567890Z" has ten digits and gives true; with nine digits it gives
  // false. A text without a 'T' or a fraction gives false, which leaves the verdict on it to the
  // parser.
  const size_t t = text.find('T');
  if (t == std::string_view::npos) return false;
  const size_t point = text.find_first_of(".,", t);
  if (point == std::string_view::npos) return false;
  size_t digits = 0;
  for (size_t i = point + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++digits;
  return digits > 9;
}

// Walks a binding type and a data value side by side and writes the native form into the given
// place. VisitInternal picks the rule for the kind, and the rules for optionals, records, lists,
// maps and sets call it again for their parts. The value at hand travels in inValue_ rather than
// as an argument, so a rule must take what it needs from it before stepping down. After an error
// the members stay as they were at the point of failure, so the object is not meant to be used
// further.
class DataValueToNativeConverter {
 public:
  explicit DataValueToNativeConverter(DataValuePtr in) : inValue_(std::move(in)) {}

  // Converts inValue_ by `bt` into `dst`. A null result (an absent optional, a void) sets a
  // nullable `dst` to null and leaves any other at its zero value; IsNull() tells it.
  Errors VisitInternal(const BindingTypePtr& bt, bool optional, NativeRef dst) {
    // Cleared at each step, so a null found in one field or element does not carry over to its
    // next sibling.
    null_ = false;
    if (bt == nullptr) return Fail("dwix.bindings.typeconverter.nil.type");
    const BindingKind* kind = &bt->Kind();
    // Void, opaque and optional bindings are let through because their own rules deal with a null
    // value. For the other kinds null is an error unless the caller is Optional, which passes
    // `optional` as true.
    if (inValue_ == nullptr && !optional && kind != &OpaqueBindingType &&
        kind != &VoidBindingType && kind != &OptionalBindingType) {
      return UnexpectedType(ExpectedKind(*bt));
    }
    if (kind == &VoidBindingType) return Null(dst);
    if (kind == &OpaqueBindingType) return Opaque(dst);
    // Has to come before the null test below, because the value may still be wrapped and only this
    // rule unwraps it.
    if (auto o = KindAs<OptionalType>(*bt, OptionalBindingType)) return Optional(*o, dst);
    // A null value gets here only with `optional` set, since the check above refused the rest. The
    // rules below can therefore count on a value being present.
    if (inValue_ == nullptr) return Null(dst);
    if (kind == &IntegerBindingType) return Integer(dst);
    if (kind == &DoubleBindingType) return Double(dst);
    if (kind == &BooleanBindingType) return Boolean(dst);
    if (kind == &StringBindingType || kind == &IdBindingType) return Text(dst);
    if (kind == &SecretBindingType) return Secret(dst);
    if (kind == &BlobBindingType) return Blob(dst);
    if (kind == &DateTimeBindingType) return DateTimeRule(dst);
    if (kind == &UriBindingType) return UriRule(dst);
    if (kind == &EnumBindingType) return Enum(dst);
    if (kind == &AnyErrorBindingType) return AnyError(dst);
    if (auto d = KindAs<DynamicStructType>(*bt, DynamicStructBindingType))
      return DynamicStruct(*d, dst);
    if (auto s = KindAs<StructType>(*bt, StructBindingType)) return Structure(*s, dst);
    // A referenced record goes straight to its rule. Other targets go through the whole dispatch
    // again with the same `optional`, so a null value is judged as it would be without the
    // reference.
    if (auto r = KindAs<ReferenceType>(*bt, ReferenceBindingType)) {
      BindingTypePtr target = r->Resolve();
      if (auto s = BindingAs<StructType>(target)) return Structure(*s, dst);
      return VisitInternal(target, optional, dst);
    }
    if (auto e = KindAs<ErrorType>(*bt, ErrorBindingType)) return Error(*e, dst);
    if (auto l = KindAs<ListType>(*bt, ListBindingType)) return List(*l, dst);
    if (auto m = KindAs<MapType>(*bt, MapBindingType)) return Map(*m, dst);
    if (auto s = KindAs<SetType>(*bt, SetBindingType)) return Set(*s, dst);
    // Reached by a binding type whose kind matches none of those above; the message carries the
    // kind's own name.
    return Fail("dwix.bindings.typeconverter.invalid.type", {{"bindingType", kind->name}});
  }

  bool IsNull() const { return null_; }

 private:
  // The actual kind is read from inValue_, so a rule has to call this before it moves inValue_ on
  // to an element or a field. The value may be null here, as when VisitInternal refuses a missing
  // one.
  Errors UnexpectedType(std::string_view expected) const {
    return Fail("dwix.bindings.typeconverter.unexpected.runtime.value",
                {{"expectedType", std::string(expected)},
                 {"actualType", std::string(data::KindName(inValue_))}});
  }

  Errors Null(NativeRef dst) {
    // A place without a type takes no write, and null_ alone then carries the result.
    if (dst.type() != nullptr) native::SetNull(dst);
    null_ = true;
    return {};
  }

  // The slot of type `want` in `dst`, or the error of a native place that takes no such value.
  Errors Slot(NativeRef dst, const Type* want, NativeRef& slot) const {
    // A slot without a type is the sign of a mismatch. In the message the expected type is that of
    // the native place and the actual type is the one the binding calls for.
    slot = native::SlotFor(dst, want);
    if (slot.type() != nullptr) return {};
    return Fail("dwix.bindings.typeconverter.unexpected.runtime.value",
                {{"expectedType", native::DisplayName(dst.type())},
                 {"actualType", native::DisplayName(want)}});
  }

  template <class T>
  Errors Store(NativeRef dst, T value) {
    NativeRef slot;
    // Asking for exactly T is what makes the cast below valid. On a mismatch the value is not
    // stored.
    if (Errors errs = Slot(dst, TypeOf<T>(), slot); !errs.empty()) return errs;
    *static_cast<T*>(slot.ptr()) = std::move(value);
    return {};
  }

  // A handle in `dst`: one of the handle's own type, or the general data-value handle.
  template <class V>
  Errors StoreHandle(NativeRef dst, std::shared_ptr<V> value) {
    // The two handles are different shared_ptr types, so the general one needs a converting
    // assignment of its own; writing through a pointer cast to the other type would be undefined
    // behaviour.
    if (dst.type() == TypeOf<DataValuePtr>()) {
      *static_cast<DataValuePtr*>(dst.ptr()) = std::move(value);
      return {};
    }
    return Store<std::shared_ptr<V>>(dst, std::move(value));
  }

  Errors Integer(NativeRef dst) {
    if (auto i = data::ValueAs<data::IntegerValue>(inValue_))
      return Store<int64_t>(dst, i->Value());
    // An integer may also arrive as text that holds JSON: "42" gives 42 and "null" gives 0, which
    // is a plain zero and not a null result. "abc" is not JSON and "true" is not a number, so both
    // end in the error below, as does a number Int64() refuses.
    if (auto s = data::ValueAs<data::StringValue>(inValue_)) {
      std::optional<base::json::Value> j = JsonText(s->Value());
      if (j && j->IsNull()) return Store<int64_t>(dst, 0);
      if (j && j->IsNumber()) {
        auto [n, err] = j->Int64();
        if (!err) return Store<int64_t>(dst, n);
      }
    }
    return UnexpectedType("INTEGER");
  }

  Errors Double(NativeRef dst) {
    if (auto d = data::ValueAs<data::DoubleValue>(inValue_)) return Store<double>(dst, d->Value());
    // An integer is accepted and widened, though Integer has no matching step for a double. Beyond
    // 2^53 the result may be rounded: 9007199254740993 becomes 9007199254740992.
    if (auto i = data::ValueAs<data::IntegerValue>(inValue_)) {
      return Store<double>(dst, static_cast<double>(i->Value()));
    }
    if (auto s = data::ValueAs<data::StringValue>(inValue_)) {
      std::optional<base::json::Value> j = JsonText(s->Value());
      if (j && j->IsNull()) return Store<double>(dst, 0);
      if (j && j->IsNumber()) {
        auto [d, err] = j->Float64();
        if (!err) return Store<double>(dst, d);
      }
    }
    return UnexpectedType("DOUBLE");
  }

  Errors Boolean(NativeRef dst) {
    if (auto b = data::ValueAs<data::BooleanValue>(inValue_)) return Store<bool>(dst, b->Value());
    // Takes the JSON words only: "true" and "false" give their value and "null" gives false, while
    // "1" is a number and is refused.
    if (auto s = data::ValueAs<data::StringValue>(inValue_)) {
      std::optional<base::json::Value> j = JsonText(s->Value());
      if (j && j->IsNull()) return Store<bool>(dst, false);
      if (j && j->IsBool()) return Store<bool>(dst, j->AsBool());
    }
    return UnexpectedType("BOOLEAN");
  }

  // Serves plain strings and ids alike. Nothing is turned into text here: an integer value is
  // refused, even though Integer does accept a number written as text.
  Errors Text(NativeRef dst) {
    if (auto s = data::ValueAs<data::StringValue>(inValue_))
      return Store<std::string>(dst, s->Value());
    return UnexpectedType("STRING");
  }

  Errors Secret(NativeRef dst) {
    if (auto s = data::ValueAs<data::SecretValue>(inValue_))
      return Store<std::string>(dst, s->Value());
    // The log lines in this rule name kinds only. The text is a secret and has to stay out of
    // them.
    log::Debug("Expected SecretValue. Checking for StringValue");
    if (auto s = data::ValueAs<data::StringValue>(inValue_)) {
      log::Debug("Expected SecretValue. Found StringValue");
      return Store<std::string>(dst, s->Value());
    }
    return UnexpectedType("SECRET");
  }

  Errors Blob(NativeRef dst) {
    std::vector<uint8_t> bytes;
    if (auto b = data::ValueAs<data::BlobValue>(inValue_)) {
      bytes = b->Value();
    } else if (auto s = data::ValueAs<data::StringValue>(inValue_)) {
      log::Debug("Expected BlobValue but found StringValue instead.");
      // Decoding comes before the destination is touched, so a text that is not valid base64
      // leaves it unchanged.
      auto [decoded, err] = base::json::DecodeBase64(s->Value());
      if (err)
        return Fail("dwix.bindings.typeconverter.blob.base64.decode.error",
                    {{"errMsg", err.Text()}});
      bytes = std::move(decoded);
    } else {
      return UnexpectedType("BLOB");
    }
    // The byte sequence itself in both forms: a list that may be null or not.
    NativeRef list = native::IsReference(dst.type()) ? native::PointeeForWrite(dst) : dst;
    // A place that is not a byte sequence is left to Store, which either finds a slot for a byte
    // vector in it or reports the mismatch.
    if (list.type() == nullptr || !list.type()->IsBytes()) {
      return Store<std::vector<uint8_t>>(dst, std::move(bytes));
    }
    native::Resize(list, 0);
    native::Resize(list, bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
      *static_cast<uint8_t*>(native::Index(list, i).ptr()) = bytes[i];
    return {};
  }

  Errors DateTimeRule(NativeRef dst) {
    auto s = data::ValueAs<data::StringValue>(inValue_);
    if (s == nullptr) return UnexpectedType("STRING");
    const std::string& text = s->Value();
    base::Result<base::gofmt::ZonedTime> parsed;
    // Tested ahead of the parser so that such a text is refused with a reason of its own. Both
    // failures then share the one message below.
    if (TooManyFractionDigits(text)) {
      parsed.err = base::Error::New("parsing time \"" + text +
                                    "\": fractional second has more than nine digits");
    } else {
      parsed = base::gofmt::ParseRFC3339(text);
    }
    if (parsed.err) {
      return Fail("dwix.bindings.typeconverter.datetime.invalid",
                  {{"dateTime", text},
                   {"dwixFormat", std::string(kDwixDateTimeFormat)},
                   {"errorMessage", parsed.err.Text()}});
    }
    DateTime utc;
    utc.unix_seconds = parsed.value.unix_seconds;
    // Cuts to whole milliseconds instead of rounding: 123456789 loses 456789 and becomes
    // 123000000. Because 999999999 becomes 999000000, the result never carries into the next
    // second. The offset written in the text is not kept; only seconds and nanoseconds go into the
    // result.
    utc.nanos = parsed.value.nanos - parsed.value.nanos % 1'000'000;
    return Store<DateTime>(dst, utc);
  }

  Errors UriRule(NativeRef dst) {
    auto s = data::ValueAs<data::StringValue>(inValue_);
    if (s == nullptr) return UnexpectedType("STRING");
    auto [uri, err] = ParseUri(s->Value());
    if (err) {
      // The text goes into a message that is logged and may be answered: no password in it.
      return Fail("dwix.bindings.typeconverter.uri.invalid",
                  {{"uriValue", RedactUriPassword(s->Value())}, {"errorMessage", err.Text()}});
    }
    return Store<Uri>(dst, std::move(uri));
  }

  Errors Enum(NativeRef dst) {
    auto s = data::ValueAs<data::StringValue>(inValue_);
    if (s == nullptr) return UnexpectedType("STRING");
    // A native enum is a type of its own whose kind is string, so the text is written through that
    // type's ops instead of as a std::string. Other places go to Store. The text is not compared
    // with the enum's members, so an unknown one is stored as it came.
    NativeRef slot = native::IsReference(dst.type()) ? native::PointeeForWrite(dst) : dst;
    if (slot.type() == nullptr || slot.type()->kind != Kind::kString) {
      return Store<std::string>(dst, s->Value());
    }
    *slot.type()->ops.text(slot.ptr()) = s->Value();
    return {};
  }

  Errors Opaque(NativeRef dst) {
    if (inValue_ == nullptr) return Null(dst);
    // Stores the handle itself, so the native result and the input share one data value.
    return Store<DataValuePtr>(dst, inValue_);
  }

  Errors AnyError(NativeRef dst) {
    // Takes an ErrorValue only, whereas the rule for a declared error type asks for the common
    // StructBase.
    auto e = data::ValueAs<data::ErrorValue>(inValue_);
    if (e == nullptr) return UnexpectedType("ERROR");
    return StoreHandle(dst, std::move(e));
  }

  Errors DynamicStruct(const DynamicStructType& d, NativeRef dst) {
    auto s = data::ValueAs<data::StructValue>(inValue_);
    if (s == nullptr) return UnexpectedType("DYNAMIC_STRUCTURE");
    // Validation comes before the store, so a refused structure is never written to `dst`. A
    // HasFieldsOfValidator runs conversions of its own with new converters, so inValue_ and null_
    // here are not disturbed.
    if (Errors errs = d.Validate(s); !errs.empty()) return errs;
    return StoreHandle(dst, std::move(s));
  }

  Errors Optional(const OptionalType& o, NativeRef dst) {
    // With an integer element, a wrapped 5 and a bare 5 both give 5. A wrapped null and a bare
    // null both reach the element with `optional` set and end in Null().
    if (auto opt = data::ValueAs<data::OptionalValue>(inValue_)) {
      inValue_ = opt->Value();
    } else {
      log::Debug("Tolerating absence of optional value");
    }
    return VisitInternal(o.ElementType(), true, dst);
  }

  // Converts each field the binding names into the record.
  Errors Fields(const RecordBinding& b, const data::StructBase& value, NativeRef record) {
    // The loop replaces inValue_ with each field in turn, so the record's own value is kept here
    // and put back once all fields have succeeded.
    const DataValuePtr whole = inValue_;
    // Follows the binding's fields, not the value's, so a field the binding does not name is
    // ignored.
    for (const auto& entry : b.Fields()) {
      const auto& wire = entry.first;
      const auto& type = entry.second;
      auto present = value.Fields().find(wire);
      const DataValuePtr field = present == value.Fields().end() ? nullptr : present->second;
      auto names = [&] { return l10n::MessageArgs{{"fieldName", wire}, {"structName", b.Name()}}; };
      // Asks whether the field is there, not whether `field` is null, because the two cases
      // differ. An absent optional goes on as null, and another absent field is reported as
      // missing. A required field that is present but null fails later, in VisitInternal, and is
      // reported as invalid.
      if (present == value.Fields().end() &&
          (type == nullptr || &type->Kind() != &OptionalBindingType)) {
        return Fail("dwix.bindings.typeconverter.struct.field.missing", names());
      }
      std::optional<native::RecordField> f = native::FieldOf(record, b.CanonicalField(wire), true);
      if (!f) return Fail("dwix.bindings.typeconverter.struct.field.invalid", names());
      // A field that cannot be written is passed over without converting its value, but its
      // absence has already been reported above.
      if (!f->writable) continue;
      inValue_ = field;
      if (Errors errs = VisitInternal(type, false, f->value); !errs.empty()) {
        // Takes the inner errors along and names this field and record, so a failure deep in a
        // nested value can be followed down from the outermost record.
        return Then(std::move(errs), "dwix.bindings.typeconverter.struct.field.invalid", names());
      }
    }
    inValue_ = whole;
    // The last field may have been a null optional; without this the whole record would be taken
    // for null.
    null_ = false;
    return {};
  }

  // The zeroed record of `want` inside `dst`; a binding that names no record type is refused.
  Errors Record(NativeRef dst, const Type* want, const BindingKind& kind, NativeRef& record) const {
    if (want == nullptr) {
      return Fail("dwix.bindings.typeconverter.invalid.type", {{"bindingType", kind.name}});
    }
    if (Errors errs = Slot(dst, want, record); !errs.empty()) return errs;
    // Fields leaves fields it cannot write alone, and a null result leaves a non-nullable field as
    // it finds it. Both rely on the record starting at zero.
    record.SetZero();
    return {};
  }

  Errors Structure(const StructType& s, NativeRef dst) {
    auto value = data::ValueAs<data::StructValue>(inValue_);
    if (value == nullptr) return UnexpectedType("STRUCTURE");
    NativeRef record;
    if (Errors errs = Record(dst, s.BindingStruct(), s.Kind(), record); !errs.empty()) return errs;
    if (Errors errs = Fields(s, *value, record); !errs.empty()) return errs;
    // Runs last and looks at the data value, not at the native record. The record is already
    // filled when this fails, and ConvertToNative then drops it.
    return s.Validate(value);
  }

  Errors Error(const ErrorType& e, NativeRef dst) {
    // Works on the base that structures and errors share, which is what Fields needs. Unlike
    // Structure, this rule has no validation step after the fields.
    std::shared_ptr<data::StructBase> value = data::AsStructBase(inValue_);
    if (value == nullptr) return UnexpectedType("ERROR");
    NativeRef record;
    if (Errors errs = Record(dst, e.BindingStruct(), e.Kind(), record); !errs.empty()) return errs;
    return Fields(e, *value, record);
  }

  // The container of kind `kind` inside `dst`, made present.
  Errors Container(NativeRef dst, Kind kind, const Type* want, NativeRef& container) const {
    // Only the kind is compared, not the element type: a list of the wrong element type passes
    // here and fails at its first element. `want` serves the message alone.
    container = native::IsReference(dst.type()) && dst.type()->elem->kind == kind
                    ? native::PointeeForWrite(dst)
                    : dst;
    if (container.type() != nullptr && container.type()->kind == kind) return {};
    return Fail("dwix.bindings.typeconverter.unexpected.runtime.value",
                {{"expectedType", native::DisplayName(dst.type())},
                 {"actualType", native::DisplayName(want)}});
  }

  Errors List(const ListType& l, NativeRef dst) {
    auto list = data::ValueAs<data::ListValue>(inValue_);
    if (list == nullptr) return UnexpectedType("LIST");
    NativeRef out;
    if (Errors errs = Container(dst, Kind::kSlice, l.BindingStruct(), out); !errs.empty())
      return errs;
    const auto& elements = list->List();
    // Emptied before it grows so that earlier elements are not reused. A null element leaves a
    // non-nullable place as it is, and an old value would otherwise show through there.
    native::Resize(out, 0);
    native::Resize(out, elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
      inValue_ = elements[i];
      if (Errors errs = VisitInternal(l.ElementType(), false, native::Index(out, i));
          !errs.empty()) {
        // The index counts from zero, so a failure in the first element is reported as "0".
        return Then(std::move(errs), "dwix.bindings.typeconverter.list.entry.invalid",
                    {{"index", std::to_string(i)}});
      }
    }
    // For [1, null] with optional elements the last step leaves null_ true; without the reset
    // ConvertToNative would report the whole list as null.
    null_ = false;
    return {};
  }

  // Used for error messages only. Strings appear as they are and signed integers in decimal; a key
  // of another type is shown by its type name, without its content.
  static std::string KeyText(NativeRef key) {
    if (key.type()->kind == Kind::kString) return *key.type()->ops.text(key.ptr());
    if (base::reflect::IsSignedInt(key.type()->kind)) {
      return base::gofmt::FormatInt(key.type()->ops.get_int(key.ptr()));
    }
    return "<" + native::DisplayName(key.type()) + " key>";
  }

  // One entry: the key and then the value converted into the map; a set's member (its value an
  // empty record, `valueType` null) takes the key alone.
  Errors Entry(const BindingTypePtr& keyType, const BindingTypePtr& valueType, DataValuePtr key,
               DataValuePtr value, NativeRef map) {
    // The key is converted into a temporary first, because its final value has to be known before
    // a slot can be made for it in the map.
    NativeValue nativeKey = native::NewZero(map.type()->key);
    inValue_ = std::move(key);
    if (Errors errs = VisitInternal(keyType, false, native::RefOf(nativeKey)); !errs.empty()) {
      return Then(std::move(errs), "dwix.bindings.typeconverter.dict.key.invalid");
    }
    NativeRef slot = native::Insert(map, native::RefOf(nativeKey));
    // Both conditions are needed. A null `valueType` over some other element type goes on to
    // VisitInternal, which refuses a null binding type.
    if (map.type()->elem->kind == Kind::kStruct && map.type()->elem->fields.empty() &&
        valueType == nullptr) {
      return {};  // a set's member: its value is the empty record
    }
    // Clears whatever the slot may hold, for the same reason a record is zeroed: a null value
    // leaves a non-nullable place untouched.
    slot.SetZero();
    inValue_ = std::move(value);
    if (Errors errs = VisitInternal(valueType, false, slot); !errs.empty()) {
      return Then(std::move(errs), "dwix.bindings.typeconverter.dict.value.invalid",
                  {{"key", KeyText(native::RefOf(nativeKey))}});
    }
    return {};
  }

  Errors Map(const MapType& m, NativeRef dst) {
    // A map has two accepted forms: a structure whose field names are the keys, such as {"a": 1},
    // or a list of entry structures with the fields "key" and "value".
    auto asStruct = data::ValueAs<data::StructValue>(inValue_);
    auto asList = data::ValueAs<data::ListValue>(inValue_);
    if (asStruct == nullptr && asList == nullptr) return UnexpectedType("LIST");
    NativeRef map;
    if (Errors errs = Container(dst, Kind::kMap, m.BindingStruct(), map); !errs.empty())
      return errs;
    // Done before any entry is read, so an empty input gives an empty map and entries from before
    // do not mix with the new ones.
    native::MakeEmpty(map);
    if (asStruct != nullptr) {
      // Field names are always text, so for integer keys the name is parsed as a decimal 64-bit
      // number: "42" becomes the key 42, and "4x" stops the conversion. For other key types the
      // name is passed on as a string value for the key's own rule to judge.
      const bool integerKeys = m.KeyType != nullptr && &m.KeyType->Kind() == &IntegerBindingType;
      for (const auto& [name, value] : asStruct->Fields()) {
        DataValuePtr key;
        if (integerKeys) {
          auto [n, err] = base::gofmt::ParseInt(name, 10, 64);
          if (err) {
            log::Errorf("Error converting string to int64 %s", err.Text());
            return Fail("dwix.bindings.typeconverter.dict.value.invalid", {{"key", name}});
          }
          key = data::NewIntegerValue(n);
        } else {
          key = data::NewStringValue(name);
        }
        if (Errors errs = Entry(m.KeyType, m.ValueType, key, value, map); !errs.empty())
          return errs;
      }
    } else {
      for (const DataValuePtr& element : asList->List()) {
        auto entry = data::ValueAs<data::StructValue>(element);
        if (entry == nullptr) continue;
        if (Errors errs = Entry(m.KeyType, m.ValueType, entry->Field("key").value,
                                entry->Field("value").value, map);
            !errs.empty()) {
          return errs;
        }
      }
    }
    // The last entry's value may have been null, which says nothing about the map itself.
    null_ = false;
    return {};
  }

  Errors Set(const SetType& s, NativeRef dst) {
    auto list = data::ValueAs<data::ListValue>(inValue_);
    if (list == nullptr) return UnexpectedType("LIST");
    NativeRef set;
    if (Errors errs = Container(dst, Kind::kMap, s.BindingStruct(), set); !errs.empty())
      return errs;
    native::MakeEmpty(set);
    // A native set may also be a map to true, as the wire's form reads it.
    const BindingTypePtr trueValue =
        set.type()->elem == TypeOf<bool>() ? std::make_shared<BooleanType>() : nullptr;
    // The value true is handed over for both native forms. For a map to true it is converted like
    // any map value; for a map to empty records Entry returns before looking at it.
    for (const DataValuePtr& element : list->List()) {
      if (Errors errs =
              Entry(s.ElementType(), trueValue, element, data::NewBooleanValue(true), set);
          !errs.empty()) {
        return errs;
      }
    }
    null_ = false;
    return {};
  }

  // The value at the level now being converted. Stepping down replaces it, and Fields is the only
  // rule that puts the earlier one back.
  DataValuePtr inValue_;
  // Speaks for the latest conversion alone, so it has to be read after the outermost VisitInternal
  // has returned without errors.
  bool null_ = false;
};

}  // namespace

// An absent optional and a failure both come back as an empty value, so a caller has to look at
// the errors to tell them apart: a null result has none.
Converted<NativeValue> TypeConverter::ConvertToNative(const data::DataValuePtr& value,
                                                      const BindingTypePtr& bindingType) const {
  if (bindingType == nullptr) {
    return {{}, {l10n::NewRuntimeErrorNoParam("dwix.bindings.typeconverter.nil.type")}};
  }
  DataValueToNativeConverter converter(value);
  // The place is built with the type the binding requires, so the converter can write straight
  // into it. It is handed out only on success; after an error the partly filled value is dropped.
  NativeValue out = native::NewZero(RequiredType(bindingType));
  if (Errors errs = converter.VisitInternal(bindingType, false, native::RefOf(out));
      !errs.empty()) {
    return {{}, errs};
  }
  if (converter.IsNull()) return {{}, {}};
  return {out, {}};
}

}  // namespace peldor::dwixruntime::bindings
