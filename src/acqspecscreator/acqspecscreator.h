// The default-spec creator of the agent environment. Nobody creates acquisition specs through the
// API there, so the service gives itself a default set: for every provider the provider manager
// lists, one copy of each template spec with its first "HOST" resource pointed at that provider.
// Copies of a provider that has left are deleted. The comparison runs every period and whenever
// the provider manager signals that a refresh found new providers. With the agent provider id
// "onprem" the creator also hands the appliance templates to the appliance client, which creates
// them on the appliance's own instance and deletes them at shutdown. In any other environment the
// creator starts nothing and its shutdown signal is closed from the start.
//
// Templates are read from "resources/acqspecs/acqspecs.json" and, for "onprem",
// "resources/acqspecs/sltsaacqspecs.json", relative to the working directory, unless the
// configuration brings getters of its own.
//
// Threads: one periodic task owns the table of copies, so passes never overlap; in "onprem" an
// appliance task runs the appliance client. The returned Handle owns both tasks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "acqspecscreator/acq_specs_getter.h"
#include "acqspecscreator/sltsa/sltsa.h"
#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "base/sync/done.h"
#include "dbs/records/acqspec.h"
#include "ppm/ppm.h"
#include "slthelper/slthelper.h"
#include "util/recoverable/recoverable.h"

namespace peldor::acqspecscreator {

// What StartAcquisitionSpecsSythesis works with, in this order (start-up names the members).
struct Config {
  // The period of the comparison with the provider list; 0 selects 120 seconds.
  int IntervalInSeconds = 0;
  std::string RuntimeEnv{};
  std::shared_ptr<acqspecmgr::Interface> AcqSpecMgr{};
  std::shared_ptr<ppm::Interface> ProviderManager{};
  std::shared_ptr<slthelper::SLTSAHelper> SltsaHelper{};
  // Absent: the template files are read.
  std::shared_ptr<AcqSpecGetterInterface> AcqSpecsGetter{};
  std::shared_ptr<AcqSpecGetterInterface> SltsaAcqSpecsGetter{};
  util::recoverable::ActionOnPanic ActionOnPanic{};
  // The value of PROVIDER_ID; "onprem" brings in the appliance client.
  std::string OapProviderID{};
  // Measures the period; must outlive the creator.
  base::Clock* Clock = &base::SystemClock();
};

using sltsa::HandleSltsaAcqSpecsFunc;

// The appliance client the creator runs in "onprem" (sltsa::HandleSltsaAcqSpecs); tests replace it
// before StartAcquisitionSpecsSythesis.
extern HandleSltsaAcqSpecsFunc funcHandleSltsaAcqSpecs;

// Owns the creator's tasks. Destroying it ends the tasks' context and the appliance client's
// deletions, then waits for both tasks.
class Handle {
 public:
  Handle();
  ~Handle();
  Handle(Handle&&) noexcept;
  Handle& operator=(Handle&&) noexcept;

  // Closed when the creator has nothing left to undo: at once unless the appliance client runs,
  // else when it has deleted its specs. Closed for a handle that owns nothing.
  base::DoneSignal Shutdown() const;
  // Ends the context of the appliance client's deletions: those still running fail at once.
  void EndDeletions() const;

 private:
  struct State;
  friend Handle StartAcquisitionSpecsSythesis(const base::Context& ctx, const Config& config);
  std::unique_ptr<State> state_;
};

// Starts the creator and returns at once; it runs until `ctx` ends. Outside the agent environment
// nothing starts and no file is read. A missing manager or helper logs at panic level "Error:
// Arguments cannot be nil, interface implementations cannot be nil"; a template file that
// cannot be opened "Unable to read acquisition specs json file", appliance templates that cannot
// be had "Failed to get latest acquisition specs for sltsa"; each throws base::Panic.
Handle StartAcquisitionSpecsSythesis(const base::Context& ctx, const Config& config);

// Asks the creator for a pass soon; never blocks. A request already pending absorbs this one.
void signalProvidersRefresh();

// signalProvidersRefresh, for the provider manager's configuration.
std::function<void()> GetFuncToSignalProvidersRefresh();

}  // namespace peldor::acqspecscreator
