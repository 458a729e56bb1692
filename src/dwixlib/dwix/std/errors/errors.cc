/*
 * Ties each standard error kind to the binding type that converts between its ERROR value and its
 * record. One table, kKinds, feeds both the membership test of ErrorTypeEnum and the map from
 * error id to binding type. The functions named after the kinds all lead through BindingTypeOf to
 * NewStdErrorBindingType, which lays out the shared fields and adds one for unauthenticated. A new
 * kind therefore needs its constant and record in the header, a function here and a row in the
 * table, whose size is fixed.
 */
#include "dwixlib/dwix/std/errors/errors.h"

#include <algorithm>
#include <array>

#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/dynamic_struct.h"

namespace peldor::dwixlib::dwix::std_::errors {
namespace {

namespace bindings = dwixruntime::bindings;
using base::reflect::TypeOf;

// Refers to the kind's constant instead of copying it, and holds a function so that the table
// itself builds no binding types. Because of the reference member, a missing row in the fixed-size
// table fails to compile instead of leaving an empty entry.
struct Entry {
  const ErrorKind& kind;
  bindings::BindingTypePtr (*bindingType)();
};

// Every kind with its binding-type function, in the order of the kinds above.
const std::array<Entry, 25> kKinds = {{
    {kAlreadyExists, AlreadyExistsBindingType},
    {kAlreadyInDesiredState, AlreadyInDesiredStateBindingType},
    {kCanceled, CanceledBindingType},
    {kConcurrentChange, ConcurrentChangeBindingType},
    {kError, ErrorBindingType},
    {kFeatureInUse, FeatureInUseBindingType},
    {kInternalServerError, InternalServerErrorBindingType},
    {kInvalidArgument, InvalidArgumentBindingType},
    {kInvalidElementConfiguration, InvalidElementConfigurationBindingType},
    {kInvalidElementType, InvalidElementTypeBindingType},
    {kInvalidRequest, InvalidRequestBindingType},
    {kNotAllowedInCurrentState, NotAllowedInCurrentStateBindingType},
    {kNotFound, NotFoundBindingType},
    {kOperationNotFound, OperationNotFoundBindingType},
    {kResourceBusy, ResourceBusyBindingType},
    {kResourceInUse, ResourceInUseBindingType},
    {kResourceInaccessible, ResourceInaccessibleBindingType},
    {kServiceUnavailable, ServiceUnavailableBindingType},
    {kTimedOut, TimedOutBindingType},
    {kUnableToAllocateResource, UnableToAllocateResourceBindingType},
    {kUnauthenticated, UnauthenticatedBindingType},
    {kUnauthorized, UnauthorizedBindingType},
    {kUnexpectedInput, UnexpectedInputBindingType},
    {kUnsupported, UnsupportedBindingType},
    {kUnverifiedPeer, UnverifiedPeerBindingType},
}};

// Takes both the kind and the reflected type from the record, so the two cannot be mismatched.
// Record::Kind is a reference to the kind's constant, which keeps the address that
// NewStdErrorBindingType compares.
template <class Record>
bindings::BindingTypePtr BindingTypeOf() {
  return NewStdErrorBindingType(Record::Kind, TypeOf<Record>());
}

}  // namespace

// Scans the table and compares whole texts: "NOT_FOUND" is found, while "not_found" and an empty
// text are not.
bool ErrorTypeEnum::ErrorTypeEnum_(std::string_view text) {
  return std::any_of(kKinds.begin(), kKinds.end(),
                     [&](const Entry& e) { return e.kind.errorType == text; });
}

bindings::BindingTypePtr NewStdErrorBindingType(const ErrorKind& kind,
                                                const base::reflect::Type* recordType) {
  // Only "messages" is not wrapped as optional, so a value without it does not convert, while
  // "data" and "error_type" may be left out.
  bindings::BindingFields fields = {
      {"messages", std::make_shared<bindings::ListType>(
                       std::make_shared<bindings::ReferenceType>(LocalizableMessageBindingType),
                       TypeOf<std::vector<LocalizableMessage>>())},
      {"data", std::make_shared<bindings::OptionalType>(bindings::NewDynamicStructType({}))},
      {"error_type", std::make_shared<bindings::OptionalType>(std::make_shared<bindings::EnumType>(
                         "com.tuvora.dwix.std.errors.error.type", TypeOf<ErrorTypeEnum>()))},
  };
  // Maps wire names to the member names that the header declares with PELDOR_FIELD. Renaming a
  // member there means changing it here as well.
  bindings::CanonicalFieldMap canonical = {
      {"messages", "Messages"}, {"data", "Data"}, {"error_type", "ErrorType"}};
  // Compares addresses, not ids, so `kind` has to be the constant itself: a copy with the same id
  // would get no "challenge". The constants are inline, which gives each one address across the
  // whole program.
  if (&kind == &kUnauthenticated) {
    fields.emplace("challenge", std::make_shared<bindings::OptionalType>(
                                    std::make_shared<bindings::StringType>()));
    // The field goes into both maps, since only the Unauthenticated record has a Challenge member
    // to receive it.
    canonical.emplace("challenge", "Challenge");
  }
  // For kNotFound this gives an error type with three fields, for kUnauthenticated one with four.
  return bindings::NewErrorType(kind.id, std::move(fields), recordType, std::move(canonical));
}

// These functions share one signature without parameters, which is what lets them stand in the
// rows of kKinds.
bindings::BindingTypePtr AlreadyExistsBindingType() { return BindingTypeOf<AlreadyExists>(); }
bindings::BindingTypePtr AlreadyInDesiredStateBindingType() {
  return BindingTypeOf<AlreadyInDesiredState>();
}
bindings::BindingTypePtr CanceledBindingType() { return BindingTypeOf<Canceled>(); }
bindings::BindingTypePtr ConcurrentChangeBindingType() { return BindingTypeOf<ConcurrentChange>(); }
// Error is here the record of the kind kError in this namespace, not base::Error.
bindings::BindingTypePtr ErrorBindingType() { return BindingTypeOf<Error>(); }
bindings::BindingTypePtr FeatureInUseBindingType() { return BindingTypeOf<FeatureInUse>(); }
bindings::BindingTypePtr InternalServerErrorBindingType() {
  return BindingTypeOf<InternalServerError>();
}
bindings::BindingTypePtr InvalidArgumentBindingType() { return BindingTypeOf<InvalidArgument>(); }
bindings::BindingTypePtr InvalidElementConfigurationBindingType() {
  return BindingTypeOf<InvalidElementConfiguration>();
}
bindings::BindingTypePtr InvalidElementTypeBindingType() {
  return BindingTypeOf<InvalidElementType>();
}
bindings::BindingTypePtr InvalidRequestBindingType() { return BindingTypeOf<InvalidRequest>(); }
bindings::BindingTypePtr NotAllowedInCurrentStateBindingType() {
  return BindingTypeOf<NotAllowedInCurrentState>();
}
bindings::BindingTypePtr NotFoundBindingType() { return BindingTypeOf<NotFound>(); }
bindings::BindingTypePtr OperationNotFoundBindingType() {
  return BindingTypeOf<OperationNotFound>();
}
bindings::BindingTypePtr ResourceBusyBindingType() { return BindingTypeOf<ResourceBusy>(); }
bindings::BindingTypePtr ResourceInUseBindingType() { return BindingTypeOf<ResourceInUse>(); }
bindings::BindingTypePtr ResourceInaccessibleBindingType() {
  return BindingTypeOf<ResourceInaccessible>();
}
bindings::BindingTypePtr ServiceUnavailableBindingType() {
  return BindingTypeOf<ServiceUnavailable>();
}
bindings::BindingTypePtr TimedOutBindingType() { return BindingTypeOf<TimedOut>(); }
bindings::BindingTypePtr UnableToAllocateResourceBindingType() {
  return BindingTypeOf<UnableToAllocateResource>();
}
// The one kind whose record is a struct of its own instead of a StdError alias, and whose binding
// has the extra field.
bindings::BindingTypePtr UnauthenticatedBindingType() { return BindingTypeOf<Unauthenticated>(); }
bindings::BindingTypePtr UnauthorizedBindingType() { return BindingTypeOf<Unauthorized>(); }
bindings::BindingTypePtr UnexpectedInputBindingType() { return BindingTypeOf<UnexpectedInput>(); }
bindings::BindingTypePtr UnsupportedBindingType() { return BindingTypeOf<Unsupported>(); }
bindings::BindingTypePtr UnverifiedPeerBindingType() { return BindingTypeOf<UnverifiedPeer>(); }

// The transparent comparator std::less<> lets callers look up a std::string_view or a literal
// without first building a std::string.
const std::map<std::string, bindings::BindingTypePtr, std::less<>>& ERROR_BINDINGS_MAP() {
  // A function-local static: built once, and threads arriving first wait for it.
  static const std::map<std::string, bindings::BindingTypePtr, std::less<>> map = [] {
    std::map<std::string, bindings::BindingTypePtr, std::less<>> m;
    // Calls each row's function once. emplace keeps the first entry of a key, so a second row with
    // the same id would be dropped silently; the ids have to stay distinct.
    for (const Entry& e : kKinds) m.emplace(e.kind.id, e.bindingType());
    return m;
  }();
  // The reference is to the static map, so callers may keep it and the binding types in it are
  // shared by all of them.
  return map;
}

}  // namespace peldor::dwixlib::dwix::std_::errors
