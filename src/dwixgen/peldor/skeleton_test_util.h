// Test helpers for the service skeletons: skeletons registered with a local provider behind the
// JSON-RPC handler on loopback, and direct calls of a skeleton's Invoke.
//
//   auto served = ServeOverLoopback({NewAcqSpecsApiInterface(stub)});
//   auto reply = served->Call("com.tuvora.peldor.acq_specs", "get", OperationInput(R"("id":"1")"));
//   EXPECT_EQ(ErrorName(reply.result), "com.tuvora.dwix.std.errors.not_found");
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixlib/dwix/std/localizable_message.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"
#include "dwixruntime/provider/loopback_test_util.h"
#include "dwixruntime/provider/result_reading_test_util.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::provider::OperationInput;

inline std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> ServeOverLoopback(
    const std::vector<std::shared_ptr<dwixruntime::core::ApiInterface>>& skeletons) {
  auto provider = dwixruntime::provider::Provider(/*introspection=*/true);
  for (const auto& skeleton : skeletons) {
    base::Error err = provider->AddInterface(skeleton);
    EXPECT_FALSE(err) << err.Text();
  }
  return std::make_unique<dwixruntime::provider::ProviderOverLoopback>(provider);
}

// A value in its wire form ("operation-input" structures: OperationInput).
inline dwixruntime::data::DataValuePtr WireValue(std::string_view json) {
  auto [value, err] =
      dwixruntime::protocol::server::rpc::msg::JsonRpcDecoder().DecodeDataValue(json);
  EXPECT_FALSE(err) << err.Text();
  return value;
}

// A skeleton's answer to a direct call of `operation` with `input`.
inline dwixruntime::core::MethodResult InvokeDirectly(
    dwixruntime::core::ApiInterface& skeleton, std::string operation,
    const dwixruntime::data::DataValuePtr& input) {
  return skeleton.Invoke(
      dwixruntime::core::NewExecutionContext(nullptr, nullptr),
      dwixruntime::core::MethodIdentifier(skeleton.Identifier(), std::move(operation)), input);
}

// Ids of the standard errors that calls answer.
namespace error_ids {
inline constexpr std::string_view kInvalidArgument = "com.tuvora.dwix.std.errors.invalid_argument";
inline constexpr std::string_view kInternalServerError =
    "com.tuvora.dwix.std.errors.internal_server_error";
inline constexpr std::string_view kNotFound = "com.tuvora.dwix.std.errors.not_found";
}  // namespace error_ids

// A record's wire form: Struct("com.tuvora.peldor.rsrc_id", R"("id_value":"vm-1")").
inline std::string Struct(std::string_view id, std::string_view members = "") {
  return R"({"STRUCTURE":{")" + std::string(id) + R"(":{)" + std::string(members) + "}}}";
}

// An optional structure parameter set to the record `id` of `members`, as an input member:
// OptionalStruct("filter", "com.tuvora.peldor.telemetry.filter_spec", R"("prefix":"t:")").
inline std::string OptionalStruct(std::string_view parameter, std::string_view id,
                                  std::string_view members = "") {
  return "\"" + std::string(parameter) + R"(":{"OPTIONAL":)" + Struct(id, members) + "}";
}

// What a stub provider's method was called with, in order; safe from the server's threads.
template <class Call>
class Recorded {
 public:
  void Add(Call call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }
  std::vector<Call> All() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<Call> calls_;
};

// The standard error E holding one message, as a provider answers it.
template <class E>
base::Error StandardError(std::string id, std::string text) {
  dwixlib::dwix::std_::LocalizableMessage message;
  message.Id = std::move(id);
  message.DefaultMessage = std::move(text);
  message.Args = std::vector<std::string>{};
  E err;
  err.Messages = std::vector{message};
  return dwixlib::dwix::std_::errors::ToError(err);
}

// The name of a result's error value; "" for a result without error.
inline std::string ErrorName(const dwixruntime::core::MethodResult& result) {
  return result.Error() != nullptr ? result.Error()->Name() : "";
}

}  // namespace peldor::dwixgen::peldor
