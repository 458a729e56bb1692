/*
 * Classifies a resource type by looking it up in two sets, each built on the first call and shared
 * by every later one.
 */
#include "pcommon/rsrc_type.h"

namespace peldor::pcommon {

const RsrcTypeSet& ProviderRsrcTypes() {
  static const RsrcTypeSet set{RsrcTypeHost, RsrcTypePeldor, RsrcTypeNaxt, RsrcTypeObs,
                               RsrcTypeDurv};
  return set;
}

const RsrcTypeSet& NonProviderFCRRsrcTypes() {
  static const RsrcTypeSet set{RsrcTypeVM, RsrcTypeDVS};
  return set;
}

bool RsrcType::IsProviderFCRType() const { return ProviderRsrcTypes().contains(*this); }

bool RsrcType::IsNonProviderFCRType() const { return NonProviderFCRRsrcTypes().contains(*this); }

bool RsrcType::IsFCRType() const { return IsProviderFCRType() || IsNonProviderFCRType(); }

bool RsrcType::SupportsQP(std::string_view qp) const {
  if (qp.empty() || qp == QueryPredicateEqual) return true;
  // "ALL" passes for "VM" although it is first-class, fails for "HOST", and passes for "GW_SPAN",
  // which is in neither set.
  if (qp == QueryPredicateAll) return *this == RsrcTypeVM || !IsFCRType();
  return false;
}

}  // namespace peldor::pcommon
