/*
 * Checks a predicate by exact text comparison, without trimming or case folding.
 */
#include "pcommon/query_predicate.h"

namespace peldor::pcommon {

bool IsSupportedQueryPredicate(std::string_view qp) {
  return qp.empty() || qp == QueryPredicateEqual || qp == QueryPredicateAll;
}

}  // namespace peldor::pcommon
