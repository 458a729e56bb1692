// The check every acquisition spec passes before the manager stores it, whichever API or
// component the spec came from. It works on the stored form of the spec and answers the first
// rule the spec breaks; the memo, the endpoints and the user are the API layers' business.
//
// Every function here only reads its arguments; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dbs/records/acqspec.h"
#include "introspect/telemetry.h"

namespace peldor::acqspecmgr {

// A spec's sampling interval lies between these and divides 60 (IsValidInterval).
inline constexpr int64_t IntervalLowerBoundSec = 10;
inline constexpr int64_t IntervalUpperBoundSec = 60;
// True for an interval between the bounds that divides 60.
inline bool IsValidInterval(int64_t secs) {
  return secs >= IntervalLowerBoundSec && secs <= IntervalUpperBoundSec && 60 % secs == 0;
}
// The latest expiration a spec may ask for, in epoch seconds.
inline constexpr int64_t maxExprTimeSec = 100'000'000'000;

// The code of every failed check.
inline constexpr std::string_view kBadInputCode = "Error: Bad input";
// The telemetry counter of failed checks.
inline constexpr std::string_view kInvalidDbsAcqSpecCountName =
    "acqspecmgr.util.invalid-dbs-acq-spec-count";

// The payload of a failed check. The error's text is Err's alone: callers show which rule
// failed, and read Code to classify the failure.
struct acqSpecError {
  std::string Code;
  base::Error Err;
};

// A failed check saying `text`, with Code "Error: Bad input"; Err is also the error's cause.
base::Error newAcqSpecError(std::string text);

// True for 0 (the default) and for an epoch second from now (truncated) up to maxExprTimeSec.
// The API layers check with the system clock; the manager passes its own.
bool IsValidExpiration(int64_t expiration, const base::Clock& clock = base::SystemClock());

// What the check reads besides the acquisition itself: the clock that says "now" and the counter it
// moves once per failed check.
struct validationEnv {
  const base::Clock& clock;
  introspect::Counter& invalidCount;
};

// A spec check: `newSpec` is true for a spec to add, false for an update.
using validateFunc = base::Error (*)(const dbs::AcqSpec* spec, bool newSpec,
                                     const validationEnv& env);

// The rules, in order, stopping at the first broken one: the spec is given; Id not negative;
// Id 0 for a new spec and not 0 for an update; a valid expiration; a valid interval; exactly one
// of a counter id and a counter set; a resource list (empty is fine here); per entry a type, a
// scheme, a supported predicate, an id unless the predicate is "ALL" and a predicate the type
// supports; no type a bad identifier; a first-class resource. Some rules also write an error
// record naming the offending value.
base::Error validateDbsAcqSpec(const dbs::AcqSpec* spec, bool newSpec, const validationEnv& env);

// Accepts every spec: the check of the agent-platform environment.
base::Error validateDbsAcqSpecNoOp(const dbs::AcqSpec* spec, bool newSpec,
                                   const validationEnv& env);

}  // namespace peldor::acqspecmgr
