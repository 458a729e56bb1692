/*
 * Adds four fault names to the dal25 registry by way of a guarded one-time call. Register first
 * lets dal25 enter its own types, then maps each name to a dal25 record, so decoded faults need no
 * types of their own here.
 */
#include "torvane/ssoadmin/types/register.h"

#include <mutex>

#include "base/reflect/type_of.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/registry.h"

namespace peldor::torvane::ssoadmin::types {
namespace {

void Register() {
  using base::reflect::TypeOf;
  namespace dal = dal25::types;
  dal::RegisterTypes();
  dal::AddType("SsoFaultNotAuthenticated", TypeOf<dal::NotAuthenticated>());
  dal::AddType("SsoFaultNoPermission", TypeOf<dal::NoPermission>());
  dal::AddType("SsoFaultInvalidCredentials", TypeOf<dal::InvalidLogin>());
  dal::AddType("SsoAdminFaultDuplicateSolutionCertificateFaultFault",
               TypeOf<dal::InvalidArgument>());
}

}  // namespace

void RegisterTypes() {
  static std::once_flag once;
  // A second thread arriving during the first call waits here until Register has finished, so no
  // caller returns to a half-filled registry.
  std::call_once(once, Register);
}

}  // namespace peldor::torvane::ssoadmin::types
