// The REST API's 35 operations as one table, in the order of the API object's handler fields,
// which is the order the route table is built in: what each is (method, path template relative
// to "/stats", tag, operation id, security alternatives), which handler field serves it, which
// parameters its record binds, and how the API object builds, checks and defaults its handler.
// Immutable; safe from any thread.
#pragma once

#include <string_view>
#include <vector>

#include "base/openapi/server/api.h"
#include "base/openapi/server/binding.h"

namespace peldor::rest::restapi::operations {

class PeldorAPI;

struct OperationEntry {
  std::string_view method;  // upper case
  std::string_view path;
  std::string_view tag;
  std::string_view id;
  // The handler field ("AcqSpecsCreateAcqSpecHandler"), the package of the operation and its
  // handler type there ("acq_specs", "CreateAcqSpecHandler").
  std::string_view handlerField;
  std::string_view package;
  std::string_view handlerType;
  // The schemes tried in order, one per alternative; empty: no authentication.
  std::vector<std::string_view> security;
  // The parameters its record declares, in binding order.
  std::vector<base::openapi::server::ParamInfo> (*params)();
  // The operation over the handler field's value at the time of the call.
  base::openapi::server::OperationHandler (*make)(const PeldorAPI& api);
  bool (*installed)(const PeldorAPI& api);
  // Installs the 501 default in the handler field.
  void (*setDefault)(PeldorAPI& api);
};

const std::vector<OperationEntry>& Operations();

// The handler field's name without "Handler": the name in the 501 text.
std::string_view ShortName(const OperationEntry& entry);

}  // namespace peldor::rest::restapi::operations
