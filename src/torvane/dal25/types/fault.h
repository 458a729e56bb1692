// The dal25 fault records: MethodFault, the base of every fault the server reports, the chain to
// NotAuthenticated, and LocalizedMethodFault, which carries a fault with its message. Faults are
// held through BaseMethodFault, which only references to these records satisfy.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::dal25::types {

struct LocalizedMethodFault;

struct LocalizableMessage {
  std::string Key;
  std::string Message;
};
PELDOR_RECORD(LocalizableMessage, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(Message, R"(xml:"message,omitempty")"))

struct MethodFault {
  std::shared_ptr<LocalizedMethodFault> FaultCause;
  std::vector<LocalizableMessage> FaultMessage;
};
PELDOR_RECORD(MethodFault, "types", PELDOR_FIELD(FaultCause, R"(xml:"faultCause,omitempty")"),
              PELDOR_FIELD(FaultMessage, R"(xml:"faultMessage,omitempty")"))

struct BaseMethodFault : base::reflect::Interface {};
PELDOR_INTERFACE(BaseMethodFault, "types")

struct RuntimeFault : MethodFault {};
PELDOR_RECORD(RuntimeFault, "types", PELDOR_BASE(MethodFault, ""))

struct SecurityError : RuntimeFault {};
PELDOR_RECORD(SecurityError, "types", PELDOR_BASE(RuntimeFault, ""))

struct NoPermission : SecurityError {
  std::optional<ManagedObjectReference> Object;
  std::string PrivilegeId;
};
PELDOR_RECORD(NoPermission, "types", PELDOR_BASE(SecurityError, ""),
              PELDOR_FIELD(Object, R"(xml:"object,omitempty")"),
              PELDOR_FIELD(PrivilegeId, R"(xml:"privilegeId,omitempty")"))

struct NotAuthenticated : NoPermission {};
PELDOR_RECORD(NotAuthenticated, "types", PELDOR_BASE(NoPermission, ""))

struct LocalizedMethodFault {
  BaseMethodFault Fault;
  std::string LocalizedMessage;
};
PELDOR_RECORD(LocalizedMethodFault, "types", PELDOR_FIELD(Fault, R"(xml:"fault,typeattr")"),
              PELDOR_FIELD(LocalizedMessage, R"(xml:"localizedMessage,omitempty")"))

}  // namespace peldor::torvane::dal25::types
