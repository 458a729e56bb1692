// The pieces the stand-in management server (mgmt_server.h) builds its answers from and reads
// requests with: success and fault replies, and the arguments of a request's method element.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/mgmt_inventory.h"
#include "testing/soap_endpoint.h"

namespace peldor::testing {

// Status 200 with `body_xml` in the envelope's body.
SoapReply MgmtOk(std::string_view body_xml);
// Status 500 with a fault whose detail holds a fault record of `type`.
SoapReply MgmtFault(std::string_view text, std::string_view type);
// `status` with a JSON `body`.
SoapReply MgmtJson(int status, std::string body);
// Status 200 with an empty "<method>Response" element.
SoapReply MgmtEmpty(std::string_view method);
// The texts of the arguments named `name` of the request's method element, in order.
std::vector<std::string> MgmtArguments(std::string_view body, std::string_view name);
// The first of them, or empty.
std::string MgmtArgument(std::string_view body, std::string_view name);
// The object the request's "_this" names; none when the request has none.
std::optional<MgmtRef> MgmtTarget(std::string_view body);

}  // namespace peldor::testing
