// Standard error values: how runtime errors become the ERROR values operations fail with. None of
// these operations fails: problems are logged and a value is always returned.
//
// The error value of a standard error is named after its definition and holds "messages" (a list
// of localizable-message structures, first message first), "data" (unset) and "error_type" (the
// text ERROR_TYPE_MAP gives for the name; "" for a name the table lacks).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "dwixruntime/bindings/std_errors.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::bindings {

// A "com.tuvora.dwix.std.localizable_message" structure: the runtime error's id, its English
// text, its argument values as texts (names are not carried), "localized" and "params" unset.
std::shared_ptr<data::StructValue> ConvertMessageToStructValue(const l10n::Error& message);

// The error value with one message per runtime error of `messageList`; any other error is
// logged ("Expected msg of type *l10n.Error but found <type>") and left out.
std::shared_ptr<data::ErrorValue> CreateErrorValueFromMessages(
    const ErrorDefinitionPtr& errorDef, const std::vector<base::Error>& messageList);

// The error value with the one message `msgId` (created, and so logged, here).
std::shared_ptr<data::ErrorValue> CreateErrorValueFromMessageId(const ErrorDefinitionPtr& errorDef,
                                                                std::string_view msgId,
                                                                l10n::MessageArgs args = {});

// The error value with the new messages first and then the messages of `cause` (taken over,
// not copied).
std::shared_ptr<data::ErrorValue> CreateErrorValueFromErrorValueAndMessages(
    const ErrorDefinitionPtr& errorDef, const std::shared_ptr<data::ErrorValue>& cause,
    const std::vector<base::Error>& messages);

// The error an authentication or authorisation step reports, as an error value: no error is
// "unauthorized"; an error carrying a generated error record (a payload
// std::shared_ptr<const Structure>) is that record's own value; anything else is an
// "internal_server_error" holding the error's text.
std::shared_ptr<data::ErrorValue> GetDWIXError(const base::Error& err);

}  // namespace peldor::dwixruntime::bindings
