// Faults, references, arrays of plain values, the service content, sessions, tasks, options and
// performance counters.
#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/option_value.h"
#include "torvane/dal25/types/perf_counter_info.h"
#include "torvane/dal25/types/register.h"
#include "torvane/dal25/types/service_content.h"
#include "torvane/dal25/types/session.h"
#include "torvane/dal25/types/task_info.h"

// Joins the headers' lists into one, so that building and registering the descriptors run over
// exactly the same records.
#define PELDOR_DAL25_CORE_RECORDS(X)               \
  PELDOR_DAL25_MANAGED_OBJECT_REFERENCE_RECORDS(X) \
  PELDOR_DAL25_ARRAYS_RECORDS(X)                   \
  PELDOR_DAL25_FAULT_RECORDS(X)                    \
  PELDOR_DAL25_SERVICE_CONTENT_RECORDS(X)          \
  PELDOR_DAL25_SESSION_RECORDS(X)                  \
  PELDOR_DAL25_TASK_INFO_RECORDS(X)                \
  PELDOR_DAL25_OPTION_VALUE_RECORDS(X)             \
  PELDOR_DAL25_PERF_COUNTER_INFO_RECORDS(X)

// Stands outside the namespace, which works because the lists spell record names in full from the
// global scope.
PELDOR_DAL25_CORE_RECORDS(PELDOR_DAL25_INSTANTIATE)

namespace peldor::torvane::dal25::types::registry {

// Runs first in Fill. The BaseMethodFault family made here is extended later by AddSpecTypes with
// the faults of tasks.
void AddCoreTypes() {
  // Covers records only; enumerations such as TaskInfoState need a line of their own below.
  PELDOR_DAL25_CORE_RECORDS(PELDOR_DAL25_REGISTER)
  PELDOR_DAL25_REGISTER(TaskInfoState)
  PELDOR_DAL25_REGISTER(PerfSummaryType)
  AddFamily<BaseMethodFault, MethodFault, RuntimeFault, SecurityError, NoPermission,
            NotAuthenticated, InvalidRequest, InvalidArgument, ManagedObjectNotFound,
            InvalidLogin>();
  // The first record after the interface is the family's base, so it also gets the name
  // "BaseSessionManagerServiceRequestSpec"; the others are members only.
  AddFamily<BaseSessionManagerServiceRequestSpec, SessionManagerServiceRequestSpec,
            SessionManagerHttpServiceRequestSpec, SessionManagerSelkaServiceRequestSpec>();
  AddFamily<BaseOptionValue, OptionValue>();
  AddFamily<BaseCustomFieldValue, CustomFieldValue, CustomFieldStringValue>();
  // A family of one: a record that extends ElementDescription has to be named here too before it
  // is registered as a member.
  AddFamily<BaseElementDescription, ElementDescription>();
}

}  // namespace peldor::torvane::dal25::types::registry
