// The 25 standard errors of dwix operations. Each kind is a record that code raises and receives
// as an ordinary error (ToError) and that travels as an ERROR value named with the kind's id,
// "com.tuvora.dwix.std.errors." and the kind's snake-case name:
//
//   NotFound err;
//   err.Messages = {{localizer.GetPlainLocalizableMessage(ctx, "some.message.id")}};
//   return ToError(err);
//
// Every kind has Messages (must be present to convert; it may be empty), Data (free structure)
// and ErrorType (never filled by the record itself); Unauthenticated also has Challenge. The
// records are plain values; the binding-type functions build a new binding type on every call
// and ERROR_BINDINGS_MAP is built once, on first use, and only read afterwards, from any thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "dwixlib/dwix/std/localizable_message.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/data/struct_value.h"

namespace peldor::dwixlib::dwix::std_::errors {

// The kind in upper case ("NOT_FOUND"); a text that names no kind passes through unchanged.
struct ErrorTypeEnum : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  // Whether `text` is exactly one of the 25 error types (whole text, case-sensitive). The
  // enumeration's membership test, which bears the enumeration's own name; C++ wants it to
  // differ.
  static bool ErrorTypeEnum_(std::string_view text);
};
PELDOR_ENUM(ErrorTypeEnum, "errors")

// One kind: its record's name, its error id and its error type.
struct ErrorKind {
  const char* record;
  const char* id;
  const char* errorType;
};

// The binding type of a kind's record type `recordType`: an ERROR binding named with the id,
// with "messages", "data", "error_type" and, for unauthenticated, "challenge".
dwixruntime::bindings::BindingTypePtr NewStdErrorBindingType(const ErrorKind& kind,
                                                             const base::reflect::Type* recordType);

// The fields and operations every kind shares; Self is the kind's record.
template <class Self, const ErrorKind& K>
struct StdErrorRecord : dwixruntime::bindings::LoggedStructureOf<Self> {
  std::optional<std::vector<LocalizableMessage>> Messages;
  std::shared_ptr<dwixruntime::data::StructValue> Data;
  std::optional<ErrorTypeEnum> ErrorType;

  static constexpr const ErrorKind& Kind = K;

  // The kind's id and nothing else: the record's identity wherever errors are looked up.
  std::string Error() const { return K.id; }
  dwixruntime::bindings::BindingTypePtr GetType_() const override {
    return NewStdErrorBindingType(K, base::reflect::TypeOf<Self>());
  }
};

// The record of a kind without further fields.
template <const ErrorKind& K>
struct StdError final : StdErrorRecord<StdError<K>, K> {};

template <const ErrorKind& K>
base::reflect::RecordDecl PeldorDescribe(const StdError<K>*) {
  using PeldorSelf = StdError<K>;
  return {"errors",
          K.record,
          {PELDOR_FIELD(Messages, ""), PELDOR_FIELD(Data, ""), PELDOR_FIELD(ErrorType, "")}};
}

inline constexpr ErrorKind kAlreadyExists{
    "AlreadyExists", "com.tuvora.dwix.std.errors.already_exists", "ALREADY_EXISTS"};
inline constexpr ErrorKind kAlreadyInDesiredState{
    "AlreadyInDesiredState", "com.tuvora.dwix.std.errors.already_in_desired_state",
    "ALREADY_IN_DESIRED_STATE"};
inline constexpr ErrorKind kCanceled{"Canceled", "com.tuvora.dwix.std.errors.canceled", "CANCELED"};
inline constexpr ErrorKind kConcurrentChange{
    "ConcurrentChange", "com.tuvora.dwix.std.errors.concurrent_change", "CONCURRENT_CHANGE"};
inline constexpr ErrorKind kError{"Error", "com.tuvora.dwix.std.errors.error", "ERROR"};
inline constexpr ErrorKind kFeatureInUse{
    "FeatureInUse", "com.tuvora.dwix.std.errors.feature_in_use", "FEATURE_IN_USE"};
inline constexpr ErrorKind kInternalServerError{"InternalServerError",
                                                "com.tuvora.dwix.std.errors.internal_server_error",
                                                "INTERNAL_SERVER_ERROR"};
inline constexpr ErrorKind kInvalidArgument{
    "InvalidArgument", "com.tuvora.dwix.std.errors.invalid_argument", "INVALID_ARGUMENT"};
inline constexpr ErrorKind kInvalidElementConfiguration{
    "InvalidElementConfiguration", "com.tuvora.dwix.std.errors.invalid_element_configuration",
    "INVALID_ELEMENT_CONFIGURATION"};
inline constexpr ErrorKind kInvalidElementType{"InvalidElementType",
                                               "com.tuvora.dwix.std.errors.invalid_element_type",
                                               "INVALID_ELEMENT_TYPE"};
inline constexpr ErrorKind kInvalidRequest{
    "InvalidRequest", "com.tuvora.dwix.std.errors.invalid_request", "INVALID_REQUEST"};
inline constexpr ErrorKind kNotAllowedInCurrentState{
    "NotAllowedInCurrentState", "com.tuvora.dwix.std.errors.not_allowed_in_current_state",
    "NOT_ALLOWED_IN_CURRENT_STATE"};
inline constexpr ErrorKind kNotFound{"NotFound", "com.tuvora.dwix.std.errors.not_found",
                                     "NOT_FOUND"};
inline constexpr ErrorKind kOperationNotFound{
    "OperationNotFound", "com.tuvora.dwix.std.errors.operation_not_found", "OPERATION_NOT_FOUND"};
inline constexpr ErrorKind kResourceBusy{"ResourceBusy", "com.tuvora.dwix.std.errors.resource_busy",
                                         "RESOURCE_BUSY"};
inline constexpr ErrorKind kResourceInUse{
    "ResourceInUse", "com.tuvora.dwix.std.errors.resource_in_use", "RESOURCE_IN_USE"};
inline constexpr ErrorKind kResourceInaccessible{"ResourceInaccessible",
                                                 "com.tuvora.dwix.std.errors.resource_inaccessible",
                                                 "RESOURCE_INACCESSIBLE"};
inline constexpr ErrorKind kServiceUnavailable{
    "ServiceUnavailable", "com.tuvora.dwix.std.errors.service_unavailable", "SERVICE_UNAVAILABLE"};
inline constexpr ErrorKind kTimedOut{"TimedOut", "com.tuvora.dwix.std.errors.timed_out",
                                     "TIMED_OUT"};
inline constexpr ErrorKind kUnableToAllocateResource{
    "UnableToAllocateResource", "com.tuvora.dwix.std.errors.unable_to_allocate_resource",
    "UNABLE_TO_ALLOCATE_RESOURCE"};
inline constexpr ErrorKind kUnauthenticated{
    "Unauthenticated", "com.tuvora.dwix.std.errors.unauthenticated", "UNAUTHENTICATED"};
inline constexpr ErrorKind kUnauthorized{"Unauthorized", "com.tuvora.dwix.std.errors.unauthorized",
                                         "UNAUTHORIZED"};
inline constexpr ErrorKind kUnexpectedInput{
    "UnexpectedInput", "com.tuvora.dwix.std.errors.unexpected_input", "UNEXPECTED_INPUT"};
inline constexpr ErrorKind kUnsupported{"Unsupported", "com.tuvora.dwix.std.errors.unsupported",
                                        "UNSUPPORTED"};
inline constexpr ErrorKind kUnverifiedPeer{
    "UnverifiedPeer", "com.tuvora.dwix.std.errors.unverified_peer", "UNVERIFIED_PEER"};

using AlreadyExists = StdError<kAlreadyExists>;
using AlreadyInDesiredState = StdError<kAlreadyInDesiredState>;
using Canceled = StdError<kCanceled>;
using ConcurrentChange = StdError<kConcurrentChange>;
using Error = StdError<kError>;
using FeatureInUse = StdError<kFeatureInUse>;
using InternalServerError = StdError<kInternalServerError>;
using InvalidArgument = StdError<kInvalidArgument>;
using InvalidElementConfiguration = StdError<kInvalidElementConfiguration>;
using InvalidElementType = StdError<kInvalidElementType>;
using InvalidRequest = StdError<kInvalidRequest>;
using NotAllowedInCurrentState = StdError<kNotAllowedInCurrentState>;
using NotFound = StdError<kNotFound>;
using OperationNotFound = StdError<kOperationNotFound>;
using ResourceBusy = StdError<kResourceBusy>;
using ResourceInUse = StdError<kResourceInUse>;
using ResourceInaccessible = StdError<kResourceInaccessible>;
using ServiceUnavailable = StdError<kServiceUnavailable>;
using TimedOut = StdError<kTimedOut>;
using UnableToAllocateResource = StdError<kUnableToAllocateResource>;
using Unauthorized = StdError<kUnauthorized>;
using UnexpectedInput = StdError<kUnexpectedInput>;
using Unsupported = StdError<kUnsupported>;
using UnverifiedPeer = StdError<kUnverifiedPeer>;

struct Unauthenticated final : StdErrorRecord<Unauthenticated, kUnauthenticated> {
  std::optional<std::string> Challenge;
};
PELDOR_RECORD(Unauthenticated, "errors", PELDOR_FIELD(Messages, ""), PELDOR_FIELD(Data, ""),
              PELDOR_FIELD(ErrorType, ""), PELDOR_FIELD(Challenge, ""))

dwixruntime::bindings::BindingTypePtr AlreadyExistsBindingType();
dwixruntime::bindings::BindingTypePtr AlreadyInDesiredStateBindingType();
dwixruntime::bindings::BindingTypePtr CanceledBindingType();
dwixruntime::bindings::BindingTypePtr ConcurrentChangeBindingType();
dwixruntime::bindings::BindingTypePtr ErrorBindingType();
dwixruntime::bindings::BindingTypePtr FeatureInUseBindingType();
dwixruntime::bindings::BindingTypePtr InternalServerErrorBindingType();
dwixruntime::bindings::BindingTypePtr InvalidArgumentBindingType();
dwixruntime::bindings::BindingTypePtr InvalidElementConfigurationBindingType();
dwixruntime::bindings::BindingTypePtr InvalidElementTypeBindingType();
dwixruntime::bindings::BindingTypePtr InvalidRequestBindingType();
dwixruntime::bindings::BindingTypePtr NotAllowedInCurrentStateBindingType();
dwixruntime::bindings::BindingTypePtr NotFoundBindingType();
dwixruntime::bindings::BindingTypePtr OperationNotFoundBindingType();
dwixruntime::bindings::BindingTypePtr ResourceBusyBindingType();
dwixruntime::bindings::BindingTypePtr ResourceInUseBindingType();
dwixruntime::bindings::BindingTypePtr ResourceInaccessibleBindingType();
dwixruntime::bindings::BindingTypePtr ServiceUnavailableBindingType();
dwixruntime::bindings::BindingTypePtr TimedOutBindingType();
dwixruntime::bindings::BindingTypePtr UnableToAllocateResourceBindingType();
dwixruntime::bindings::BindingTypePtr UnauthenticatedBindingType();
dwixruntime::bindings::BindingTypePtr UnauthorizedBindingType();
dwixruntime::bindings::BindingTypePtr UnexpectedInputBindingType();
dwixruntime::bindings::BindingTypePtr UnsupportedBindingType();
dwixruntime::bindings::BindingTypePtr UnverifiedPeerBindingType();

// Error id to the binding type of its kind; exactly the 25 ids. Built on first use.
const std::map<std::string, dwixruntime::bindings::BindingTypePtr, std::less<>>&
ERROR_BINDINGS_MAP();

// The record as an ordinary error: its text is the record's Error(), and it carries the record
// as the payload std::shared_ptr<const bindings::Structure>, through which the framework turns
// it back into its ERROR value.
template <class Record>
base::Error ToError(Record record) {
  std::string text = record.Error();
  return base::Error::WithPayload(std::move(text),
                                  std::shared_ptr<const dwixruntime::bindings::Structure>(
                                      std::make_shared<const Record>(std::move(record))));
}

// The standard-error record an error carries (put there by ToError), or nullptr.
template <class Record>
const Record* AsStdError(const base::Error& err) {
  const auto* payload = err.As<std::shared_ptr<const dwixruntime::bindings::Structure>>();
  return payload != nullptr ? dynamic_cast<const Record*>(payload->get()) : nullptr;
}

}  // namespace peldor::dwixlib::dwix::std_::errors
