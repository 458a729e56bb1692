// AuthenticationFilter: the first provider behind the JSON-RPC handler. For each call it works
// out the schemes the operation accepts from the authentication metadata, compares them with the
// scheme the caller names, lets the handlers establish the caller's identity, stores it in the
// security context as "authnIdentity", and passes the call on unchanged; or it answers with a
// standard error.
//
// It fails closed: an operation is open to unauthenticated calls only where the metadata lists
// the no-authentication scheme for it (at some level, or as a package-level scheme whose type and
// scheme id are both empty). An operation with no scheme at any level accepts any scheme, but
// only with an identity from a handler. A reference to a scheme no component defines stops the
// constructor.
//
// Built once at start-up; afterwards its maps are only read, by many request threads at once,
// without locks; the handlers must be safe for concurrent calls.
#pragma once

#include <boost/container/small_vector.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "dwixruntime/core/provider.h"
#include "dwixruntime/security/authentication_handler.h"
#include "dwixruntime/security/authentication_metadata.h"

namespace peldor::dwixruntime::security {

class AuthenticationFilter final : public core::APIProvider {
 public:
  core::MethodResult Invoke(std::string_view serviceId, std::string_view operationId,
                            const data::DataValuePtr& input,
                            const core::ExecutionContextPtr& ctx) override;

  // The scheme ids the operation accepts: the operation level's, the service level's, then the
  // package level's, each id once at its first place.
  std::vector<std::string> allowedSchemes(std::string_view serviceId,
                                          std::string_view operationId) const;

 private:
  friend base::Result<std::shared_ptr<AuthenticationFilter>> NewAuthenticationFilter(
      std::vector<std::shared_ptr<AuthenticationHandler>> authHandlers,
      std::shared_ptr<core::APIProvider> provider, const std::vector<std::string>& filePaths);

  // Scheme ids as views into the maps (or the no-authentication id), which stay unchanged once
  // the filter is built: the ids of a call are found without copying them.
  using SchemeIds = boost::container::small_vector<std::string_view, 8>;

  // allowedSchemes as views.
  SchemeIds schemeIds(std::string_view serviceId, std::string_view operationId) const;

  // `maps` must have passed CheckSchemeReferences.
  AuthenticationFilter(std::vector<std::shared_ptr<AuthenticationHandler>> authHandlers,
                       std::shared_ptr<core::APIProvider> provider, AuthenticationMaps maps)
      : authHandlers_(std::move(authHandlers)),
        provider_(std::move(provider)),
        maps_(std::move(maps)) {}

  // The handlers' identity stored, or the failure to answer with; null when the call goes on.
  std::shared_ptr<data::ErrorValue> authenticate(const core::ExecutionContextPtr& ctx,
                                                 bool noAuthAllowed) const;

  std::vector<std::shared_ptr<AuthenticationHandler>> authHandlers_;
  std::shared_ptr<core::APIProvider> provider_;
  AuthenticationMaps maps_;
};

// A filter over the handlers (tried in order) and the next provider with the authentication
// sections of the files, read in order. A file that cannot be read or decoded, or a reference to
// an unknown scheme, is logged and returned, with no filter.
base::Result<std::shared_ptr<AuthenticationFilter>> NewAuthenticationFilter(
    std::vector<std::shared_ptr<AuthenticationHandler>> authHandlers,
    std::shared_ptr<core::APIProvider> provider, const std::vector<std::string>& filePaths);

}  // namespace peldor::dwixruntime::security
