#include "communicationmgr/endpoint_field.h"

#include <utility>

#include "base/json/encode.h"

namespace peldor::communicationmgr {

plogger::Field endpointSpecField(const dbs::EndpointSpec& spec) {
  dbs::EndpointSpec shown = spec;
  if (shown.Config.AuthData) {
    shown.Config.AuthData->AccessToken.reset();
    if (shown.Config.AuthData->BasicAuth_) shown.Config.AuthData->BasicAuth_->Password.clear();
  }
  auto [text, err] = base::json::Marshal(shown);
  if (err) return plogger::NamedErr("EndpointSpec", err);
  return plogger::Any("EndpointSpec", std::move(text));
}

}  // namespace peldor::communicationmgr
