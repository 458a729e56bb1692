/*
 * Turns the filter parameters into lists and reports duplicates in them. The two duplicate checks
 * share one test and differ in how they print the list; both return an empty error when the
 * entries are all different.
 */
#include "handlers/filter_params.h"

#include <set>

#include "base/gofmt/verbs.h"
#include "base/strings/strings.h"

namespace peldor::handlers {
namespace {

// A set keeps one of several equal entries, so a smaller size means a duplicate: VM, HOST, VM
// gives 2 against 3. T needs an ordering.
template <class T>
bool hasDups(const std::vector<T>& xs) {
  return std::set<T>(xs.begin(), xs.end()).size() != xs.size();
}

}  // namespace

std::vector<std::string> splitTypes(const std::optional<std::string>& types) {
  std::vector<std::string> out;
  if (!types || types->empty()) return out;
  // The parts are views into the parameter, so each is copied into a string of its own. "VM,"
  // gives "VM" and an empty type.
  for (const std::string_view t : base::strings::Split(*types, ",")) out.emplace_back(t);
  return out;
}

base::Error typesDupsError(const std::vector<std::string>& types) {
  if (!hasDups(types)) return {};
  return base::Error::New(std::string(kFilterParamsIssue) +
                          ": types=T1,T2 dups: " + base::gofmt::GoSyntaxStrings(types) + "\"");
}

base::Error filtersDupsError(const std::vector<pcommon::RsrcId>& filters) {
  if (!hasDups(filters)) return {};
  return base::Error::New(std::string(kFilterParamsIssue) +
                          ": typeXYZs=T1,T2 dups: " + filtersGoSyntax(filters) + "\"");
}

std::string typesText(const std::vector<std::string>& types) { return base::gofmt::V(types); }

std::string filtersText(const std::vector<pcommon::RsrcId>& filters) {
  std::string out = "[";
  for (size_t i = 0; i < filters.size(); ++i) {
    if (i > 0) out += ' ';
    out += filters[i].String();
  }
  return out + "]";
}

// An empty list gives "[]pcommon.RsrcId{}".
std::string filtersGoSyntax(const std::vector<pcommon::RsrcId>& filters) {
  std::string out = "[]pcommon.RsrcId{";
  for (size_t i = 0; i < filters.size(); ++i) {
    if (i > 0) out += ", ";
    out += base::gofmt::GoSyntaxRecord(
        "pcommon.RsrcId", {{"RsrcType", base::gofmt::GoSyntax(filters[i].RsrcType.value)},
                           {"IdValue", base::gofmt::GoSyntax(filters[i].IdValue)},
                           {"Scheme", base::gofmt::GoSyntax(filters[i].Scheme)}});
  }
  return out + "}";
}

}  // namespace peldor::handlers
