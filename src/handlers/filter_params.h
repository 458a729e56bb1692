// The filter parameters the resource-address list and the data-point query share: the types
// list, the duplicate checks and the texts of their conflicts. Every conflict text begins with
// kFilterParamsIssue.
//
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "pcommon/rsrc_id.h"

namespace peldor::handlers {

inline constexpr std::string_view kFilterParamsIssue = "Filter-params issue";

// The types parameter split at every ","; absent or empty gives none, and an empty part between
// two commas stays as an empty type.
std::vector<std::string> splitTypes(const std::optional<std::string>& types);

// `<issue>: types=T1,T2 dups: []string{"VM", "VM"}"` when two types are equal (case counts),
// else no error.
base::Error typesDupsError(const std::vector<std::string>& types);
// `<issue>: typeXYZs=T1,T2 dups: <%#v of the filters>"` when two filters are equal in type, id
// value and scheme, else no error.
base::Error filtersDupsError(const std::vector<pcommon::RsrcId>& filters);

// %s of a list of types: "[VM HOST]".
std::string typesText(const std::vector<std::string>& types);
// %s of a list of filters: "[<VM,vm-1,moid> <HOST,h-1,>]".
std::string filtersText(const std::vector<pcommon::RsrcId>& filters);
// %#v of a list of filters:
// `[]pcommon.RsrcId{pcommon.RsrcId{RsrcType:"VM", IdValue:"vm-1", Scheme:"moid"}}`.
std::string filtersGoSyntax(const std::vector<pcommon::RsrcId>& filters);

}  // namespace peldor::handlers
