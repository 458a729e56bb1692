// What every generated operation shares: its description, its response records (one per listed
// status), its reader, and the call itself. A generated operation is a type `Op` with
//
//   static constexpr OperationInfo kInfo;  // id, method, path template, listed statuses
//   using Params = ...;                    // CallSettings<Params> with WriteToRequest(request)
//   using Payload = ...;                   // the success model (a record, a list or a text)
//   using ErrorPayload = ...;              // the model of a 400 answer, when 400 is listed
//
// and a parameter record with an optional SetDefaults() that puts in the defaults of the API's
// description; those apply only when an operation is called without a record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/json/encode.h"
#include "base/openapi/api_error.h"
#include "base/openapi/consume.h"
#include "base/openapi/runtime.h"

namespace peldor::base::openapi {

struct OperationInfo {
  std::string_view id;      // "getSaltrimById"
  std::string_view method;  // "GET"
  std::string_view path;    // "/registered-saltrims/{id}"
  std::string_view scheme = "http";
  int success_status = 200;
  std::string_view success_kind = "OK";  // "Created" for 201
  bool bad_request = false;              // 400 with ErrorPayload is listed
  bool unauthorized = false;             // 401 is listed
};

// "[GET /registered-saltrims/{id}][401] getSaltrimByIdUnauthorized " and, for a record with a
// payload, two blanks and the payload's JSON after the kind.
std::string ResponseText(const OperationInfo& op, int status, std::string_view kind,
                         const std::optional<std::string>& payloadJson = std::nullopt);

template <class T>
std::string PayloadJson(const T& payload) {
  auto [text, err] = json::Marshal(payload);
  return err ? std::string() : text;
}

// The answer with the operation's success status ("GetSaltrimByIDOK").
template <class Op>
struct Success {
  typename Op::Payload Payload{};

  const typename Op::Payload& GetPayload() const { return Payload; }
  std::string ErrorText() const {
    return ResponseText(Op::kInfo, Op::kInfo.success_status, Op::kInfo.success_kind,
                        PayloadJson(Payload));
  }
};

// A 400 answer ("AcquireSecurityTokenBadRequest"), returned as the call's error payload.
template <class Op>
struct BadRequest {
  typename Op::ErrorPayload Payload{};

  const typename Op::ErrorPayload& GetPayload() const { return Payload; }
  std::string ErrorText() const {
    return ResponseText(Op::kInfo, 400, "BadRequest", PayloadJson(Payload));
  }
};

// A 401 answer ("AcquireHostTokenUnauthorized"), returned as the call's error payload.
template <class Op>
struct Unauthorized {
  std::string WWWAuthenticate;

  std::string ErrorText() const { return ResponseText(Op::kInfo, 401, "Unauthorized"); }
};

// Reads an answer by its status: the success record, a listed failure as an error carrying its
// record, or an APIError for any status the operation does not list.
template <class Op>
struct Reader {
  Result<Success<Op>> ReadResponse(const http::ClientResponse& response) const {
    if (response.status == Op::kInfo.success_status) {
      Success<Op> success;
      if (Error err = Consume(response.body, success.Payload)) return {{}, err};
      return {std::move(success), {}};
    }
    if constexpr (Op::kInfo.bad_request) {
      if (response.status == 400) {
        BadRequest<Op> failure;
        if (Error err = Consume(response.body, failure.Payload)) return {{}, err};
        std::string text = failure.ErrorText();
        return {{}, Error::WithPayload(std::move(text), std::move(failure))};
      }
    }
    if constexpr (Op::kInfo.unauthorized) {
      if (response.status == 401) {
        // The API names the header with an underscore.
        Unauthorized<Op> failure{response.header.Get("WWW_Authenticate")};
        std::string text = failure.ErrorText();
        return {{}, Error::WithPayload(std::move(text), std::move(failure))};
      }
    }
    return {{}, NewAPIError(std::string(kUnlistedStatus), response, response.status)};
  }
};

// Calls the operation on `runtime`. Without a parameter record one is made with the defaults
// of the description and the runtime's default time-out; a record passed in is used unchanged.
template <class Op>
Result<Success<Op>> Call(const Runtime& runtime, std::optional<typename Op::Params> params,
                         const AuthInfoWriter& authInfo) {
  if (!params) {
    params.emplace();
    if constexpr (requires { params->SetDefaults(); }) params->SetDefaults();
    params->SetTimeout(runtime.DefaultTimeout);
  }
  Result<Success<Op>> result;
  ClientOperation operation;
  operation.ID = Op::kInfo.id;
  operation.Method = Op::kInfo.method;
  operation.PathPattern = Op::kInfo.path;
  operation.Schemes = {std::string(Op::kInfo.scheme)};
  operation.Params = [&params](ClientRequest& request) { return params->WriteToRequest(request); };
  operation.Reader = [&result](const http::ClientResponse& response) {
    result = Reader<Op>{}.ReadResponse(response);
    return result.err;
  };
  operation.AuthInfo = authInfo;
  operation.Context = params->Context;
  operation.Client = params->HTTPClient;
  if (Error err = runtime.Submit(operation)) return {{}, err};
  return result;
}

}  // namespace peldor::base::openapi
