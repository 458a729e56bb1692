/*
 * Builds the ERROR values that operations fail with out of runtime errors. The public functions
 * differ in where the messages come from; they end in ErrorValueOf, which fills the same three
 * fields each time, except where GetDWIXError hands back a record's own value. Messages does the
 * filtering on the way: runtime errors become structures and other errors only reach the log.
 * Definitions are dereferenced unchecked, so callers must pass a non-null one.
 */
#include "dwixruntime/bindings/error_values.h"

#include <string>

#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::bindings {
namespace {

// The run-time type name of an error that carries no runtime error, as the log line names it.
std::string ErrorTypeName(const base::Error& err) {
  // The record payload is tested before the wrapped cause, so an error that has both is named
  // after the record.
  if (err.As<std::shared_ptr<const Structure>>() != nullptr) return "*bindings.Structure";
  if (err.Unwrap()) return "*fmt.wrapError";
  return "*errors.errorString";
}

// Input order is kept and the result may be shorter than the input: a runtime, a plain and a
// second runtime error give two messages. An empty input gives a present, empty list.
std::shared_ptr<data::ListValue> Messages(const std::vector<base::Error>& messageList) {
  auto list = data::NewListValue();
  for (const base::Error& e : messageList) {
    if (const l10n::Error* runtime = l10n::AsRuntimeError(e)) {
      list->Add(ConvertMessageToStructValue(*runtime));
    } else {
      log::Errorf("Expected msg of type *l10n.Error but found %s", ErrorTypeName(e));
    }
  }
  return list;
}

std::shared_ptr<data::ErrorValue> ErrorValueOf(const ErrorDefinitionPtr& errorDef,
                                               std::shared_ptr<data::ListValue> messages) {
  const std::string& name = errorDef->Name();
  auto type = ERROR_TYPE_MAP().find(name);
  auto value = data::NewErrorValue(name);
  value->SetField("messages", std::move(messages));
  value->SetField("data", data::NewOptionalValue());
  value->SetField("error_type", data::NewOptionalValue(data::NewStringValue(
                                    type == ERROR_TYPE_MAP().end() ? "" : type->second)));
  return value;
}

}  // namespace

// Sets all five fields that the message binding lists, the two optional ones as explicit unset
// optionals. Argument texts follow the iteration order of Args(), and position is all that is left
// to tell them apart.
std::shared_ptr<data::StructValue> ConvertMessageToStructValue(const l10n::Error& message) {
  auto value = data::NewStructValue(LocalizableMessageDefinition()->Name());
  value->SetStringField("id", message.ID());
  value->SetStringField("default_message", message.Text());
  auto args = data::NewListValue();
  for (const auto& [name, text] : message.Args()) args->Add(data::NewStringValue(text));
  value->SetField("args", std::move(args));
  value->SetField("localized", data::NewOptionalValue());
  value->SetField("params", data::NewOptionalValue());
  return value;
}

std::shared_ptr<data::ErrorValue> CreateErrorValueFromMessages(
    const ErrorDefinitionPtr& errorDef, const std::vector<base::Error>& messageList) {
  return ErrorValueOf(errorDef, Messages(messageList));
}

std::shared_ptr<data::ErrorValue> CreateErrorValueFromMessageId(const ErrorDefinitionPtr& errorDef,
                                                                std::string_view msgId,
                                                                l10n::MessageArgs args) {
  return CreateErrorValueFromMessages(errorDef, {l10n::NewRuntimeError(msgId, std::move(args))});
}

std::shared_ptr<data::ErrorValue> CreateErrorValueFromErrorValueAndMessages(
    const ErrorDefinitionPtr& errorDef, const std::shared_ptr<data::ErrorValue>& cause,
    const std::vector<base::Error>& messages) {
  std::shared_ptr<data::ListValue> list = Messages(messages);
  if (cause != nullptr) {
    // A cause without a "messages" list adds nothing. With new messages A and B and a cause
    // holding C, the list is A, B, C; nothing is merged or deduplicated, and the cause's "data"
    // and "error_type" are not carried over.
    if (auto old = data::ValueAs<data::ListValue>(cause->Field("messages").value)) {
      for (const data::DataValuePtr& m : old->List()) list->Add(m);
    }
  }
  return ErrorValueOf(errorDef, std::move(list));
}

std::shared_ptr<data::ErrorValue> GetDWIXError(const base::Error& err) {
  if (!err) {
    return CreateErrorValueFromMessageId(UNAUTHORIZED_ERROR_DEF(),
                                         "dwix.security.authorization.invalid");
  }
  // As gives a pointer to the payload, which is itself a shared pointer, so both levels need a
  // null check before the record is used.
  if (const auto* record = err.As<std::shared_ptr<const Structure>>();
      record != nullptr && *record != nullptr) {
    auto [value, errs] = (*record)->GetDataValue_();
    // A record that converts with errors, or to something other than an ERROR value, falls through
    // to the internal server error below.
    if (auto error = data::ValueAs<data::ErrorValue>(value); errs.empty() && error != nullptr) {
      return error;
    }
  }
  return CreateErrorValueFromMessageId(INTERNAL_SERVER_ERROR_DEF(),
                                       "dwix.security.authorization.internal_server_error",
                                       {{"err", err.Text()}});
}

}  // namespace peldor::dwixruntime::bindings
