// The acquisition-spec service "com.tuvora.peldor.acq_specs": clients create, read, list, change
// and delete acquisition specs. Requests are checked and converted by dwix/util and stored
// through the acquisition-spec manager; every refusal is a localized standard error.
//
// Ownership: each stored acquisition carries its creator's user id, which nothing reads again.
// Any caller that holds an operation's privilege reads, lists, changes and deletes every stored
// acquisition, internal ones included.
//
// The implementation is built once and never changed: calls may run on any number of threads;
// the managers guard their own data.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "acqspecmgr/acqspecmgr.h"
#include "communicationmgr/communicationmgr.h"
#include "dwix/util/acq_spec_request.h"
#include "dwixgen/peldor/acq_specs.h"

namespace peldor::dwixgen::peldor::impl {

// The specs of one page of "list".
inline constexpr int kAcqSpecsLimitPerPage = 400;

class AcqSpecsImpl final : public AcqSpecsProvider {
 public:
  AcqSpecsImpl(std::shared_ptr<acqspecmgr::Interface> acqSpecManager,
               std::shared_ptr<communicationmgr::ClientManager> clientMgr,
               dwix::util::GetDbsAcqSpecFunc getDbsAcqSpec = &dwix::util::GetDbsAcqSpec,
               int acqSpecsLimitPerPage = kAcqSpecsLimitPerPage);

  base::Result<std::string> Create(const AcqSpecsCreateSpec& acqSpec,
                                   const dwixruntime::core::ExecutionContextPtr& ctx) override;
  base::Error Delete(const std::string& id,
                     const dwixruntime::core::ExecutionContextPtr& ctx) override;
  base::Result<AcqSpecsInfo> Get(const std::string& id,
                                 const dwixruntime::core::ExecutionContextPtr& ctx) override;
  base::Result<AcqSpecsListResult> List(const std::optional<AcqSpecsFilterSpec>& filter,
                                        const dwixruntime::core::ExecutionContextPtr& ctx) override;
  base::Error Update(const std::string& id, const AcqSpecsUpdateSpec& acqSpec,
                     const dwixruntime::core::ExecutionContextPtr& ctx) override;

 private:
  const std::shared_ptr<acqspecmgr::Interface> acqSpecManager_;
  const std::shared_ptr<communicationmgr::ClientManager> clientMgr_;
  const dwix::util::GetDbsAcqSpecFunc getDbsAcqSpec_;
  const int acqSpecsLimitPerPage_;
};

}  // namespace peldor::dwixgen::peldor::impl
