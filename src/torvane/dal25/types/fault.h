// The dal25 fault records: MethodFault, the base of every fault the server reports, the chains
// to NotAuthenticated, InvalidLogin, InvalidArgument and ManagedObjectNotFound, and
// LocalizedMethodFault, which carries a fault with its message. Faults are held through
// BaseMethodFault, which only references to these records satisfy.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/any_type.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::dal25::types {

// Declared ahead because the types form a cycle: a fault may point to a localized cause, which in
// turn holds a fault. The shared pointer in MethodFault accepts the incomplete type.
struct LocalizedMethodFault;

struct KeyAnyValue {
  std::string Key;
  // The value may be of different kinds, so its type attribute has to travel with it for the
  // receiver to decode it.
  AnyType Value;
};
PELDOR_RECORD(KeyAnyValue, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(Value, R"(xml:"value,typeattr")"))

struct LocalizableMessage {
  std::string Key;
  // A list and not a map: the order is kept, and nothing here prevents two entries with the same
  // key.
  std::vector<KeyAnyValue> Arg;
  std::string Message;
};
PELDOR_RECORD(LocalizableMessage, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(Arg, R"(xml:"arg,omitempty")"),
              PELDOR_FIELD(Message, R"(xml:"message,omitempty")"))

struct MethodFault {
  // Null when there is no further cause, which ends the chain. A cause carries a fault with a
  // FaultCause of its own, so code that looks for the root has to follow the pointers in a loop.
  std::shared_ptr<LocalizedMethodFault> FaultCause;
  std::vector<LocalizableMessage> FaultMessage;
};
PELDOR_RECORD(MethodFault, "types", PELDOR_FIELD(FaultCause, R"(xml:"faultCause,omitempty")"),
              PELDOR_FIELD(FaultMessage, R"(xml:"faultMessage,omitempty")"))

struct BaseMethodFault : base::reflect::Interface {};
// Holds a fault without being a base class of MethodFault. Inspect the held type or part instead
// of casting.
PELDOR_INTERFACE(BaseMethodFault, "types")

struct RuntimeFault : MethodFault {};
PELDOR_RECORD(RuntimeFault, "types", PELDOR_BASE(MethodFault, ""))

struct SecurityError : RuntimeFault {};
PELDOR_RECORD(SecurityError, "types", PELDOR_BASE(RuntimeFault, ""))

struct NoPermission : SecurityError {
  // NotAuthenticated inherits this field and PrivilegeId; both may be absent, so check the
  // optional before using the reference.
  std::optional<ManagedObjectReference> Object;
  std::string PrivilegeId;
};
PELDOR_RECORD(NoPermission, "types", PELDOR_BASE(SecurityError, ""),
              PELDOR_FIELD(Object, R"(xml:"object,omitempty")"),
              PELDOR_FIELD(PrivilegeId, R"(xml:"privilegeId,omitempty")"))

struct NotAuthenticated : NoPermission {};
// Every NotAuthenticated is also a NoPermission, a SecurityError and a RuntimeFault. Code that
// treats a lost session differently from a missing right has to test for this kind first.
PELDOR_RECORD(NotAuthenticated, "types", PELDOR_BASE(NoPermission, ""))

struct InvalidRequest : RuntimeFault {};
PELDOR_RECORD(InvalidRequest, "types", PELDOR_BASE(RuntimeFault, ""))

struct InvalidArgument : InvalidRequest {
  std::string InvalidProperty;
};
PELDOR_RECORD(InvalidArgument, "types", PELDOR_BASE(InvalidRequest, ""),
              PELDOR_FIELD(InvalidProperty, R"(xml:"invalidProperty,omitempty")"))

// The object a request names no longer exists (a finished task that the server forgot).
struct ManagedObjectNotFound : RuntimeFault {
  // Has no omitempty, unlike the object of NoPermission, so the element is part of each such
  // fault.
  ManagedObjectReference Obj;
};
PELDOR_RECORD(ManagedObjectNotFound, "types", PELDOR_BASE(RuntimeFault, ""),
              PELDOR_FIELD(Obj, R"(xml:"obj")"))

struct InvalidLogin : MethodFault {};
// Derives from MethodFault directly. A handler for RuntimeFault or SecurityError does not catch a
// failed login, which needs a test of its own.
PELDOR_RECORD(InvalidLogin, "types", PELDOR_BASE(MethodFault, ""))

struct LocalizedMethodFault {
  // The kind of the fault is known from the type attribute alone, so this field needs typeattr to
  // come back as, say, NotAuthenticated and not as a bare fault.
  BaseMethodFault Fault;
  std::string LocalizedMessage;
};
PELDOR_RECORD(LocalizedMethodFault, "types", PELDOR_FIELD(Fault, R"(xml:"fault,typeattr")"),
              PELDOR_FIELD(LocalizedMessage, R"(xml:"localizedMessage,omitempty")"))

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_FAULT_RECORDS(X)                       \
  X(::peldor::torvane::dal25::types::KeyAnyValue)           \
  X(::peldor::torvane::dal25::types::LocalizableMessage)    \
  X(::peldor::torvane::dal25::types::MethodFault)           \
  X(::peldor::torvane::dal25::types::RuntimeFault)          \
  X(::peldor::torvane::dal25::types::SecurityError)         \
  X(::peldor::torvane::dal25::types::NoPermission)          \
  X(::peldor::torvane::dal25::types::NotAuthenticated)      \
  X(::peldor::torvane::dal25::types::InvalidRequest)        \
  X(::peldor::torvane::dal25::types::InvalidArgument)       \
  X(::peldor::torvane::dal25::types::ManagedObjectNotFound) \
  X(::peldor::torvane::dal25::types::InvalidLogin)          \
  X(::peldor::torvane::dal25::types::LocalizedMethodFault)
// Stands after the full definition of LocalizedMethodFault, so the cycle opened by the forward
// declaration is closed before the descriptors are declared extern.
PELDOR_DAL25_FAULT_RECORDS(PELDOR_DAL25_EXTERN)
