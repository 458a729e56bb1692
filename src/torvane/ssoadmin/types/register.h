// The administration service's fault names in the shared dal25 type registry, so that a fault
// whose detail is typed by one of them decodes into the management API's fault record of the
// same meaning, and callers test it as they test management API faults:
// "SsoFaultNotAuthenticated" (NotAuthenticated), "SsoFaultNoPermission" (NoPermission),
// "SsoFaultInvalidCredentials" (InvalidLogin) and
// "SsoAdminFaultDuplicateSolutionCertificateFaultFault" (InvalidArgument).
#pragma once

namespace peldor::torvane::ssoadmin::types {

// Registers the dal25 types and the four names. Call it at start-up, before any decoding, like
// the dal25 registration; later calls do nothing.
void RegisterTypes();

}  // namespace peldor::torvane::ssoadmin::types
