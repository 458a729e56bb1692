// Bindings of the endpoints service "com.tuvora.peldor.endpoints": API clients manage the push
// endpoints, the outside destinations that receive collected samples. The operations, in
// definition order:
//
//   "create" ("endpoint": EndpointsCreateSpec)          -> the new endpoint's id
//                                                          (POST "/stats/endpoints", the body)
//   "delete" ("epids": list of endpoint ids)            -> void, may answer not_found
//                                                          (DELETE "/stats/endpoints?epids=")
//   "list"   ("filter": EndpointsFilterSpec, optional)  -> [EndpointsInfo]
//                                                          (GET "/stats/endpoints?name=&...")
//   "update" ("id", then "endpoint": EndpointsUpdateSpec) -> void, may answer not_found
//                                                          (PATCH "/stats/endpoints/{id}")
//
// each declaring error, invalid_argument, unauthenticated and unauthorized besides. The bindings
// check kinds only: a port is any text, a status any text; the service implementation parses and
// checks them. The password and the token travel as SECRET values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"

namespace peldor::dwixgen::peldor {

// The state of an endpoint: pushed to, switched off by a client, or found unreachable.
struct EndpointsStatusEnum : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static constexpr std::string_view kId = "com.tuvora.peldor.endpoints.status";
  static constexpr std::string_view kValues[] = {"ENABLED", "DISABLED", "INVALID"};
  static bool EndpointsStatusEnum_(std::string_view text) {
    return dwixruntime::bindings::IsEnumValue<EndpointsStatusEnum>(text);
  }
};
PELDOR_ENUM(EndpointsStatusEnum, "peldor")

struct EndpointsBasicAuth : dwixruntime::bindings::LoggedStructureOf<EndpointsBasicAuth> {
  std::string Username;
  std::string Password;  // a secret

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(EndpointsBasicAuth, "peldor", PELDOR_FIELD(Username, ""), PELDOR_FIELD(Password, ""))

// How the service authenticates to an endpoint: basic authentication or a token.
struct EndpointsAuthSpec : dwixruntime::bindings::LoggedStructureOf<EndpointsAuthSpec> {
  std::optional<EndpointsBasicAuth> Basic;
  std::optional<std::string> Token;  // a secret

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(EndpointsAuthSpec, "peldor", PELDOR_FIELD(Basic, ""), PELDOR_FIELD(Token, ""))

// A new endpoint. The port is decimal text.
struct EndpointsCreateSpec : dwixruntime::bindings::LoggedStructureOf<EndpointsCreateSpec> {
  std::string Uri;
  std::optional<std::string> Port;
  std::string Name;
  std::optional<EndpointsAuthSpec> AuthData;
  std::string PushDataFormat;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(EndpointsCreateSpec, "peldor", PELDOR_FIELD(Uri, ""), PELDOR_FIELD(Port, ""),
              PELDOR_FIELD(Name, ""), PELDOR_FIELD(AuthData, ""), PELDOR_FIELD(PushDataFormat, ""))

// A stored endpoint as listed. The port and the number of acquisition specs that name the
// endpoint are decimal text.
struct EndpointsInfo : dwixruntime::bindings::LoggedStructureOf<EndpointsInfo> {
  std::string Id;
  std::string Uri;
  std::optional<std::string> Port;
  std::string Name;
  std::optional<EndpointsAuthSpec> AuthData;
  std::string PushDataFormat;
  EndpointsStatusEnum Status;
  std::optional<std::string> StatusReason;
  std::string AcqspecCount;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(EndpointsInfo, "peldor", PELDOR_FIELD(Id, ""), PELDOR_FIELD(Uri, ""),
              PELDOR_FIELD(Port, ""), PELDOR_FIELD(Name, ""), PELDOR_FIELD(AuthData, ""),
              PELDOR_FIELD(PushDataFormat, ""), PELDOR_FIELD(Status, ""),
              PELDOR_FIELD(StatusReason, ""), PELDOR_FIELD(AcqspecCount, ""))

// What to list; the status is plain text here.
struct EndpointsFilterSpec : dwixruntime::bindings::LoggedStructureOf<EndpointsFilterSpec> {
  std::optional<std::string> Name;
  std::optional<std::string> PushDataFormat;
  std::optional<std::string> Status;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(EndpointsFilterSpec, "peldor", PELDOR_FIELD(Name, ""),
              PELDOR_FIELD(PushDataFormat, ""), PELDOR_FIELD(Status, ""))

// The changes to an endpoint: only what is set changes.
struct EndpointsUpdateSpec : dwixruntime::bindings::LoggedStructureOf<EndpointsUpdateSpec> {
  std::optional<std::string> Uri;
  std::optional<std::string> Port;
  std::optional<std::string> Name;
  std::optional<EndpointsAuthSpec> AuthData;
  std::optional<std::string> PushDataFormat;
  std::optional<EndpointsStatusEnum> Status;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(EndpointsUpdateSpec, "peldor", PELDOR_FIELD(Uri, ""), PELDOR_FIELD(Port, ""),
              PELDOR_FIELD(Name, ""), PELDOR_FIELD(AuthData, ""), PELDOR_FIELD(PushDataFormat, ""),
              PELDOR_FIELD(Status, ""))

dwixruntime::bindings::BindingTypePtr EndpointsBasicAuthBindingType();
dwixruntime::bindings::BindingTypePtr EndpointsAuthSpecBindingType();
dwixruntime::bindings::BindingTypePtr EndpointsCreateSpecBindingType();
dwixruntime::bindings::BindingTypePtr EndpointsInfoBindingType();
dwixruntime::bindings::BindingTypePtr EndpointsFilterSpecBindingType();
dwixruntime::bindings::BindingTypePtr EndpointsUpdateSpecBindingType();

// The service implementation. Errors as for every provider (provider_call.h).
class EndpointsProvider {
 public:
  virtual ~EndpointsProvider() = default;
  virtual base::Result<std::string> Create(const EndpointsCreateSpec& endpoint,
                                           const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
  virtual base::Error Delete(const std::vector<std::string>& epids,
                             const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
  virtual base::Result<std::vector<EndpointsInfo>> List(
      const std::optional<EndpointsFilterSpec>& filter,
      const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
  virtual base::Error Update(const std::string& id, const EndpointsUpdateSpec& endpoint,
                             const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

std::shared_ptr<dwixruntime::core::ApiInterface> NewEndpointsApiInterface(
    std::shared_ptr<EndpointsProvider> impl);

}  // namespace peldor::dwixgen::peldor
