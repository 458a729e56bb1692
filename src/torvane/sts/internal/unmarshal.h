// Decoding of the token texts this package reads from outside (assertions from the token
// service, tokens handed over by the discovery agent). The shared tokenizer never reads a DTD
// or applies an entity definition; the size and depth of the input are bounded here.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/errors/error.h"
#include "base/reflect/value.h"

namespace peldor::torvane::sts::internal {

// Adds the condition kinds to the shared dal25 type registry ("BaseCondition",
// "del:DelegationRestrictionType", "rsa:RenewRestrictionType") and the dal25 types themselves.
// Call it at start-up, before any decoding; later calls do nothing.
void RegisterTypes();

struct DecodeLimits {
  std::size_t MaxBytes = std::size_t{1} << 20;
  // Elements nested inside the decoded one.
  int MaxDepth = 100;
};

// Decodes the first element of `data` into `target` (Value::Of(record)); fails on malformed or
// oversized input, never crashes. RegisterTypes must have run.
base::Error Unmarshal(std::string_view data, base::reflect::Value target,
                      const DecodeLimits& limits = {});
template <class T>
base::Error Unmarshal(std::string_view data, T* target, const DecodeLimits& limits = {}) {
  return Unmarshal(data, base::reflect::Value::Of(*target), limits);
}

}  // namespace peldor::torvane::sts::internal
