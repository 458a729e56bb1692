/*
 * Turns token text into reflected records within limits on size and depth. The condition types go
 * into process-wide registries once, and each decode builds a fresh decoder that looks types up
 * there. Registration therefore has to come first, or a condition's type name has nothing to
 * resolve to.
 */
#include "torvane/sts/internal/unmarshal.h"

#include <mutex>
#include <string>

#include "base/reflect/registry.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/registry.h"
#include "torvane/dal25/xml/decoder.h"
#include "torvane/sts/internal/saml.h"

namespace peldor::torvane::sts::internal {
namespace {

namespace reflect = base::reflect;

void Register() {
  dal25::types::RegisterTypes();
  // A condition is held through its base type, so each concrete kind is registered as an
  // implementer of BaseCondition as well as under a type name.
  reflect::RegisterImplementer<BaseCondition, Condition>();
  reflect::RegisterImplementer<BaseCondition, DelegateRestriction>();
  reflect::RegisterImplementer<BaseCondition, RenewRestriction>();
  dal25::types::AddType("BaseCondition", reflect::TypeOf<Condition>());
  dal25::types::AddType("del:DelegationRestrictionType", reflect::TypeOf<DelegateRestriction>());
  dal25::types::AddType("rsa:RenewRestrictionType", reflect::TypeOf<RenewRestriction>());
}

}  // namespace

void RegisterTypes() {
  static std::once_flag once;
  // Concurrent callers wait here until the first registration has finished; later calls return at
  // once.
  std::call_once(once, Register);
}

base::Error Unmarshal(std::string_view data, reflect::Value target, const DecodeLimits& limits) {
  // Checked before a decoder exists, so oversized text is never parsed. Exactly MaxBytes still
  // passes.
  if (data.size() > limits.MaxBytes) {
    return base::Error::New("sts: token of " + std::to_string(data.size()) +
                            " bytes exceeds the limit of " + std::to_string(limits.MaxBytes) +
                            " bytes");
  }
  dal25::xml::Decoder decoder(data);
  decoder.TypeFunc = dal25::types::Types;
  decoder.MaxDepth = limits.MaxDepth;
  return decoder.Decode(target);
}

}  // namespace peldor::torvane::sts::internal
