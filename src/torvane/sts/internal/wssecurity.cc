/*
 * Produces the timestamp's canonical text by passing the record through reflection to the shared
 * encoding helper.
 */
#include "torvane/sts/internal/wssecurity.h"

#include "base/reflect/value.h"
#include "torvane/sts/internal/mkns.h"

namespace peldor::torvane::sts::internal {

std::string Timestamp::C14N() { return Encoded(base::reflect::Value::Of(*this)); }

}  // namespace peldor::torvane::sts::internal
