// Builders of the SQL texts the cache's statements are assembled from. They write fixed pieces
// and placeholders only; values always travel as bound arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace peldor::cache {

// "<col> IN (?,?,?)" with n placeholders; n = 0 gives "<col> IN ()", so callers refuse empty
// lists first.
std::string whereIN(std::string_view col, int num);

// "(a= ? AND b= ? OR a= ? AND b= ?)": one group of the columns per row, groups joined by " OR ";
// 0 rows give "()". The caller binds the values row by row, in column order.
std::string SqliteWhereDNF(const std::vector<std::string>& cols, int numRows);

struct likeFragment {
  std::string fragment;  // " LIKE ('%' || ? || '%') " and its narrower forms
  std::string pattern;   // the pattern without its stars, to bind to the placeholder
  bool ok = false;
};

// The LIKE fragment of a metric pattern: one optional leading and one optional trailing "*"
// become "%" wildcards around the placeholder; the rest must be ASCII letters, digits and dots,
// so the bound pattern holds no wildcard of its own. Anything else is refused (ok false, both
// texts empty).
likeFragment whereLIKE(std::string_view input, std::string_view argNstr);

// "(?,?,?),(?,?,?)": numRows groups of numCols placeholders; "" when either is 0.
std::string ValsExprArg(int numCols, int numRows);

// The column names joined by sep, each prefixed by "<alias>." when the alias is not empty.
std::string GetColumnsWithSep(std::string_view tableNameOrAlias, std::string_view sep,
                              const std::vector<std::string>& colNames);

}  // namespace peldor::cache
