// The endpoints service "com.tuvora.peldor.endpoints": clients create, list, change and delete
// the push endpoints. Requests are checked and converted by dwix/util; storage and the push
// handlers are the communication manager's, always asked with the empty user name, so every
// caller that holds an operation's privilege sees and changes every endpoint. Every refusal is a
// localized standard error.
//
// A new endpoint, and one whose uri or port changes while it is enabled, is probed: a TCP
// connection to its host and port (the host and port the caller chose: that is the feature).
// An unreachable endpoint is stored "INVALID" with the dial error as its reason; the call still
// succeeds. The probe blocks the call for up to ProbeTimeout.
//
// Secrets: the password and the token are handed to the communication manager, which stores
// them encrypted; no answer, error argument or log record of this service carries either, and
// a logged endpoint shows its uri without user information.
//
// The implementation is built once and never changed: calls may run on any number of threads;
// the communication manager guards its own data. Two overlapping updates of one endpoint each
// work on their own copy; the one the manager takes last decides.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "base/clock/clock.h"
#include "communicationmgr/communicationmgr.h"
#include "dwixgen/peldor/endpoints.h"

namespace peldor::dwixgen::peldor::impl {

struct EndpointsConfig {
  // How long a probe may take to connect.
  base::Duration ProbeTimeout = std::chrono::seconds(5);
};

class EndpointsImpl final : public EndpointsProvider {
 public:
  // `acqSpecManager` is held for the service's set-up and not used by the operations. Neither
  // manager is touched before the first call.
  EndpointsImpl(std::shared_ptr<communicationmgr::ClientManager> commMgr,
                std::shared_ptr<acqspecmgr::Interface> acqSpecManager, EndpointsConfig config = {});

  base::Result<std::string> Create(const EndpointsCreateSpec& endpoint,
                                   const dwixruntime::core::ExecutionContextPtr& ctx) override;
  base::Error Delete(const std::vector<std::string>& epids,
                     const dwixruntime::core::ExecutionContextPtr& ctx) override;
  base::Result<std::vector<EndpointsInfo>> List(
      const std::optional<EndpointsFilterSpec>& filter,
      const dwixruntime::core::ExecutionContextPtr& ctx) override;
  base::Error Update(const std::string& id, const EndpointsUpdateSpec& endpoint,
                     const dwixruntime::core::ExecutionContextPtr& ctx) override;

 private:
  // Marks `spec` "INVALID", with the dial error as its reason, when its host does not accept a
  // connection; `operation` ("Create" or "Update") only goes to the log.
  void checkURIReachabilityAndUpdateStatus(dbs::EndpointSpec& spec,
                                           std::string_view operation) const;

  const std::shared_ptr<communicationmgr::ClientManager> commMgr_;
  const std::shared_ptr<acqspecmgr::Interface> acqSpecManager_;
  const EndpointsConfig config_;
};

}  // namespace peldor::dwixgen::peldor::impl
