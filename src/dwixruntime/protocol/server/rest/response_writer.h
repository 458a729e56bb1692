// The REST response writers: the status, the headers and the body of the reply to one
// invocation, taken from the operation's REST mapping and the standard error tables, and the
// error reply that answers a failure of the REST layer itself.
//
// Stateless: any number of requests use them at once; each request has its own reply.
#pragma once

#include <string>
#include <string_view>

#include "base/http/header.h"
#include "base/http/server/server.h"
#include "dwixruntime/core/method_result.h"
#include "dwixruntime/data/data_value.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/protocol/operation_rest_metadata.h"
#include "dwixruntime/protocol/server/rest/rest_errors.h"

namespace peldor::dwixruntime::protocol::server::rest {

struct ResponseStatus {
  int status = 200;
  // For the log only: a reason phrase or the error id.
  std::string text;
  Errors errors;
};

struct ResponseBody {
  std::string body;
  Errors errors;
};

// The status of a result: an error's status from `errorCodeMap` (or, when that map is empty,
// from the standard table), a success's from `successCode` when that is a success status.
ResponseStatus CreateResponseStatus(const core::MethodResult& result,
                                    const OperationRestMetadata& metadata);

// Adds the headers the result's (or its error's) fields are mapped to, then "application/json"
// to "Content-Type" unless a value there already holds it. Headers added before a failure stay.
Errors SetResponseHeader(const core::MethodResult& result, const NameMap& resultHeadersNameMap,
                         const HeaderNameMaps& errorHeadersNameMap, base::http::Header& header);
// The fields of a structure or error value that `nameMap` names, as headers.
Errors setResponseHeader(const data::DataValuePtr& value, const NameMap& nameMap,
                         base::http::Header& header);
// Adds one value per scalar of `value` under the canonical form of `headerName`.
Errors convertDVToHeaderValue(std::string_view headerName, const data::DataValuePtr& value,
                              base::http::Header& header);

// The body in plain JSON: the error's or the output's, without the fields that travel as
// headers, or only the `responseBodyName` field.
ResponseBody CreateResponseBody(const core::MethodResult& result,
                                const OperationRestMetadata& metadata);
ResponseBody getResponseBodyFromStructValue(const data::StructValue& value,
                                            const OperationRestMetadata& metadata);
ResponseBody getResponseBodyFromErrorValue(const data::ErrorValue& value,
                                           const OperationRestMetadata& metadata);
ResponseBody getResponseBody(const data::DataValuePtr& value);

// The error reply of a failure: the standard error of the first runtime message (invalid_argument
// unless the message is one the REST layer maps), holding every message of `errors` (which must
// not be empty), with that error's status. Adds no header of its own.
void returnError(const Errors& errors, base::http::ResponseWriter& w);
// The error reply of the standard error `errorId`.
void returnBadRequest(std::string_view errorId, base::http::ResponseWriter& w,
                      const Errors& errors);

}  // namespace peldor::dwixruntime::protocol::server::rest
