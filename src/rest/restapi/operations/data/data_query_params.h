// The query both data operations take: which counters, resources and time range to read.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "base/openapi/server/binding.h"

namespace peldor::rest::restapi::operations::data {

struct DataQueryParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::optional<std::string> Cid;
  std::optional<std::string> End;
  std::optional<std::string> Metric;
  std::optional<std::string> Ordered;
  std::optional<std::string> Start;
  std::optional<std::string> TypeXYZ;
  std::optional<std::string> Types;

  static auto Descriptors() {
    namespace server = base::openapi::server;
    return std::tuple{server::QueryParam<DataQueryParams>{"cid", &DataQueryParams::Cid},
                      server::QueryParam<DataQueryParams>{"end", &DataQueryParams::End},
                      server::QueryParam<DataQueryParams>{"metric", &DataQueryParams::Metric},
                      server::QueryParam<DataQueryParams>{"ordered", &DataQueryParams::Ordered},
                      server::QueryParam<DataQueryParams>{"start", &DataQueryParams::Start},
                      server::QueryParam<DataQueryParams>{"type.XYZ", &DataQueryParams::TypeXYZ},
                      server::QueryParam<DataQueryParams>{"types", &DataQueryParams::Types}};
  }
  base::Error BindRequest(const base::openapi::server::OperationRequest& r) {
    return base::openapi::server::BindDeclared(*this, r);
  }
};

}  // namespace peldor::rest::restapi::operations::data
