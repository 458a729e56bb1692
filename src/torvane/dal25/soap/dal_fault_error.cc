/*
 * Wraps a fault record as an error whose text is the record's type name, found by following
 * pointer types down to the record.
 */
#include "torvane/dal25/soap/dal_fault_error.h"

#include "base/reflect/type.h"

namespace peldor::torvane::dal25::soap {

std::string dalFaultError::Error() const {
  const base::reflect::Type* type = fault.type();
  while (type != nullptr && type->kind == base::reflect::Kind::kPtr) type = type->elem;
  return type == nullptr ? "unknown fault" : type->name;
}

base::Error NewDalFaultError(types::BaseMethodFault fault) {
  dalFaultError err{std::move(fault)};
  // Taken before `err` is moved into the payload.
  std::string text = err.Error();
  return base::Error::WithPayload(std::move(text), std::move(err));
}

}  // namespace peldor::torvane::dal25::soap
