// The synthetic-spec generator: an aid for experiments. Given the "acq-synth-opts" mappings it
// waits until the provider manager lists providers, makes up acquisition specs for the hosts
// among them (one spec per host and counter) and adds them to the acquisition-spec manager one
// by one, TrickleTimeSec apart. It runs once per process. When it gives up (no providers after
// every poll, mappings that yield no specs) it ends the process with status 1, because an
// experiment that silently did nothing would be misread.
//
// Threads: one task, owned by the returned Handle.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "ppm/ppm.h"
#include "synthesis/synth_mapping.h"

namespace peldor::synthesis {

struct AcqSpecSynthConfig {
  // Seconds between two added specs.
  int TrickleTimeSec = 0;
  std::shared_ptr<acqspecmgr::Interface> AcqSpecMgr{};
  std::shared_ptr<ppm::Interface> ProviderManager{};
  // Polls of the provider manager, 5 seconds apart, before giving up; at least 1.
  int ProviderManagerRetries = 0;
  std::vector<SynthMapping> AcqSynthOptions{};
  // The waits and the specs' expirations; must outlive the generator.
  base::Clock* Clock = &base::SystemClock();
};

// Owns the generator's task. Destroying it ends the task's context and waits for the task.
class Handle {
 public:
  Handle();
  ~Handle();
  Handle(Handle&&) noexcept;
  Handle& operator=(Handle&&) noexcept;

 private:
  struct State;
  friend Handle StartAcqSpecSynth(const base::Context& ctx, const AcqSpecSynthConfig& config);
  std::unique_ptr<State> state_;
};

// Starts the generator and returns at once; it stops early when `ctx` ends. A missing manager
// or a retry count below 1 logs "Error: Bad input" and throws base::Panic with that text.
Handle StartAcqSpecSynth(const base::Context& ctx, const AcqSpecSynthConfig& config);

}  // namespace peldor::synthesis
