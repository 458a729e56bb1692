/*
 * Writes SQL fragments with placeholders where values will be bound. The list builders put a
 * separator before each item but the first, so no trailing one has to be removed. Column names and
 * aliases are copied in without quoting, and the functions share no state.
 */
#include "cache/sql_text.h"

#include "util/name_patterns.h"

namespace peldor::cache {

std::string whereIN(std::string_view col, int num) {
  std::string out;
  // A negative count reserves like 0, since the cast to size_t would turn it into a huge size.
  out.reserve(col.size() + 6 + 10 * static_cast<size_t>(num > 0 ? num : 0));
  out.append(col).append(" IN (");
  for (int i = 0; i < num; ++i) {
    if (i > 0) out += ',';
    out += '?';
  }
  out += ')';
  return out;
}

std::string SqliteWhereDNF(const std::vector<std::string>& cols, int numRows) {
  std::string out;
  out.reserve(2 + 10 * cols.size() * static_cast<size_t>(numRows > 0 ? numRows : 0));
  out += '(';
  // AND binds tighter than OR in SQL, so the row groups need no parentheses of their own.
  for (int r = 0; r < numRows; ++r) {
    if (r > 0) out += " OR ";
    for (size_t c = 0; c < cols.size(); ++c) {
      if (c > 0) out += " AND ";
      out += cols[c];
      out += "= ?";
    }
  }
  out += ')';
  return out;
}

likeFragment whereLIKE(std::string_view input, std::string_view argNstr) {
  const util::WildcardedName parsed = util::ParseAlphaNumericDotWildcarded(input);
  if (parsed.core.empty()) return {};
  likeFragment out;
  out.fragment.reserve(30);
  out.fragment += " LIKE (";
  if (parsed.leading) out.fragment += "'%' || ";
  out.fragment += argNstr;
  if (parsed.trailing) out.fragment += " || '%'";
  out.fragment += ") ";
  out.pattern = parsed.core;
  out.ok = true;
  return out;
}

std::string ValsExprArg(int numCols, int numRows) {
  std::string out;
  if (numCols <= 0 || numRows <= 0) return out;
  out.reserve(5 * static_cast<size_t>(numCols) * static_cast<size_t>(numRows));
  for (int r = 0; r < numRows; ++r) {
    // The first placeholder of a group is written with its bracket, so the inner loop starts at 1:
    // with 3 columns it adds two more.
    out += r == 0 ? "(?" : ",(?";
    for (int c = 1; c < numCols; ++c) out += ",?";
    out += ')';
  }
  return out;
}

std::string GetColumnsWithSep(std::string_view tableNameOrAlias, std::string_view sep,
                              const std::vector<std::string>& colNames) {
  std::string out;
  for (size_t i = 0; i < colNames.size(); ++i) {
    if (i > 0) out += sep;
    if (!tableNameOrAlias.empty()) out.append(tableNameOrAlias).append(".");
    out += colNames[i];
  }
  return out;
}

}  // namespace peldor::cache
