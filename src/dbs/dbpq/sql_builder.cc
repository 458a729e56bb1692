/*
 * Renders SQL text from table descriptions and clauses collected in a command. The clause methods
 * just store their parts; the finishing methods call statement(), which picks the layout by verb
 * and writes the clauses in SQL order, whatever order they were added in. The fragment functions
 * number placeholders from a given start and mostly return the next free number, so a caller can
 * chain fragments while its bound arguments keep the same order. Column lists travel as
 * comma-separated text and gain their alias prefix by plain splitting at commas.
 */
#include "dbs/dbpq/sql_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/errors/panic.h"

namespace peldor::dbs {
namespace {

void appendInt(std::string& out, int64_t n) {
  fmt::format_int text(n);
  out.append(text.data(), text.size());
}

void appendPlaceholder(std::string& out, int n) {
  out.push_back('$');
  appendInt(out, n);
}

std::string joinWith(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.append(sep);
    out.append(items[i]);
  }
  return out;
}

// Explicit ASCII ranges keep the result independent of the locale and shut out %, _ and the
// backslash, which have a meaning in LIKE.
bool isAlphaNumericDot(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
}

// A name pattern reduced to its core: one leading and one trailing "*" stripped and remembered.
// The core must be non-empty ASCII letters, digits and dots, otherwise it comes back empty; so a
// pattern can never carry a LIKE wildcard or escape of its own.
struct WildcardedName {
  std::string_view core;
  bool leading = false;
  bool trailing = false;
};

// "*ab.1*" gives the core "ab.1" with both flags set. A lone "*" is taken as the leading one and
// leaves nothing, so it is refused, as is a star in the middle such as "a*b".
WildcardedName parseAlphaNumericDotWildcarded(std::string_view s) {
  WildcardedName out;
  if (!s.empty() && s.front() == '*') {
    out.leading = true;
    s.remove_prefix(1);
  }
  if (!s.empty() && s.back() == '*') {
    out.trailing = true;
    s.remove_suffix(1);
  }
  if (s.empty() || !std::all_of(s.begin(), s.end(), isAlphaNumericDot)) return {};
  out.core = s;
  return out;
}

// A verb outside the enumeration can only come from a corrupted command; nothing sane can be
// sent for it, so the process ends as a fatal record would end it.
[[noreturn]] void fatalUnknownVerb(sqlVerb verb) {
  std::fprintf(stderr, "FATAL Should never reach this point {\"sql.verb\": %d}\n",
               static_cast<int>(verb));
  // std::_Exit runs no destructors or exit handlers and need not flush streams, so the message is
  // flushed first.
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

// The column count reads the member cols2insert_, since def.cols2insert has already been moved
// from. This relies on cols2insert_ being declared before cols2insertNum_ in the class.
// "cid,rids,metric" has two commas and counts 3; an empty list counts 1.
TableModel::TableModel(TableModelDef def)
    : name_(std::move(def.name)),
      alias_(def.alias.empty() ? "t" : std::move(def.alias)),
      colId_(std::move(def.colId)),
      cols2insert_(std::move(def.cols2insert)),
      cols2insertNum_(static_cast<int>(std::count(cols2insert_.begin(), cols2insert_.end(), ',')) +
                      1),
      otherCols2get_(std::move(def.otherCols2get)),
      colsUnique_(std::move(def.colsUnique)) {}

SqlCmd TableModel::Select() const { return SqlCmd(*this, sqlVerb::kSelect); }
SqlCmd TableModel::Insert() const { return SqlCmd(*this, sqlVerb::kInsert); }
SqlCmd TableModel::InsertOrSet(const base::Clock& clock) const {
  return SqlCmd(*this, sqlVerb::kInsertSet, clock);
}
SqlCmd TableModel::Update() const { return SqlCmd(*this, sqlVerb::kUpdate); }
SqlCmd TableModel::CopyIn() const { return SqlCmd(*this, sqlVerb::kCopyIn); }
SqlCmd TableModel::Delete() const { return SqlCmd(*this, sqlVerb::kDelete); }

std::string TableModel::ToAlias(std::string_view csvCols) const {
  return CSVPrefix(csvCols, alias_ + ".");
}

std::string TableModel::AcolId() const { return alias_ + "." + colId_; }

// The returned reference outlives the local shared pointers because the member keeps a share and
// is replaced only while it is null. For alias c, id column id and insert columns
// "cid,rids,metric" the text is "c.id,c.cid,c.rids,c.metric".
const std::string& TableModel::cols2getAliased() const {
  std::shared_ptr<const std::string> cached = lazyCols2getAliased_.load(std::memory_order_acquire);
  if (cached) return *cached;
  auto computed = std::make_shared<const std::string>(
      CSVPrefix(CSVConcat({colId_, cols2insert_, otherCols2get_}), alias_ + "."));
  // The expected value is the null loaded above. On failure the exchange puts the published
  // pointer into cached, which makes the last return valid.
  if (lazyCols2getAliased_.compare_exchange_strong(cached, computed, std::memory_order_acq_rel)) {
    return *computed;
  }
  return *cached;  // another task published first; its text is the same
}

std::string TableModel::CreateTablePartition10(std::string_view tblPartName,
                                               std::string_view tBeginStr,
                                               std::string_view tEndExStr) const {
  // PostgreSQL includes the FROM bound and excludes the TO bound, so neighbouring partitions can
  // share a bound without overlapping. The texts are placed between the quotes unescaped.
  return fmt::format(
      "CREATE TABLE {}  PARTITION OF {} (PRIMARY KEY ({}))  FOR VALUES FROM ( '{}' ) TO ( '{}' )",
      tblPartName, name_, colsUnique_, tBeginStr, tEndExStr);
}

// Rendering does not use these texts, as statement() writes its own keywords; here they name the
// verb in the panic message, where the trailing space separates it from the next word.
std::string_view sqlVerbText(sqlVerb verb) {
  switch (verb) {
    case sqlVerb::kSelect:
      return "SELECT ";
    case sqlVerb::kInsert:
      return "INSERT ";
    case sqlVerb::kInsertSet:
      return "_insert_set_";
    case sqlVerb::kUpdate:
      return "UPDATE ";
    case sqlVerb::kCopyIn:
      return "COPYIN ";
    case sqlVerb::kDelete:
      return "DELETE ";
  }
  return "";
}

std::string_view joinTypeText(joinType jType) {
  return jType == joinType::kRightJoin ? "RIGHT JOIN" : "JOIN";
}

// Table and clock are kept by address, so both must outlive the command. The clock is read when an
// upsert's default SET phrase is rendered, not here.
SqlCmd::SqlCmd(const TableModel& table, sqlVerb verb, const base::Clock& clock)
    : table_(&table), verb_(verb), clock_(&clock) {}

SqlCmd& SqlCmd::Cols(std::string_view cols) { return ColsTbl(*table_, cols); }

// Entries add up. A SELECT writes them all in call order, while INSERT and COPY use just the
// first.
SqlCmd& SqlCmd::ColsTbl(const TableModel& tbl, std::string_view cols) {
  cols_.push_back(colsEntry{&tbl, std::string(cols)});
  return *this;
}

// Adds a column entry but replaces the VALUES text. The entry has to be the command's first, or
// the names written would not match the values. Three insert columns and two rows give
// "($1,$2,$3),($4,$5,$6)".
SqlCmd& SqlCmd::Cols2insertValsExpr(int numRows) {
  cols_.push_back(colsEntry{table_, table_->cols2insert()});
  values_ = ValsExprArgN(table_->cols2insertNum(), numRows, 1).text;
  return *this;
}

// With alias a, column id, operator "=" and right side "c.acq" the condition is "a.id=c.acq". No
// spaces are put around the operator, so a word operator must bring its own.
SqlCmd& SqlCmd::Join(const TableModel& tbl2join, std::string_view tbl2joinCol, std::string_view op,
                     std::string_view rhsCol, joinType jType) {
  std::string onCond = tbl2join.alias();
  onCond.push_back('.');
  onCond.append(tbl2joinCol).append(op).append(rhsCol);
  joins_.push_back(joinEntry{&tbl2join, std::move(onCond), jType});
  return *this;
}

SqlCmd& SqlCmd::Where(std::string_view where) {
  if (!where.empty()) where_.emplace_back(where);
  return *this;
}

// Replaces the earlier list, as do OrderBy and GroupBy; an empty list removes the clause.
SqlCmd& SqlCmd::DistinctOn(const std::vector<std::string>& cols) {
  distOnCols_ = joinWith(cols, ",");
  return *this;
}

SqlCmd& SqlCmd::OrderBy(const std::vector<std::string>& cols) {
  orderByCols_ = joinWith(cols, ",");
  return *this;
}

SqlCmd& SqlCmd::GroupBy(const std::vector<std::string>& cols) {
  groupByCols_ = joinWith(cols, ",");
  return *this;
}

SqlCmd& SqlCmd::Values(std::string_view expression) {
  values_ = expression;
  return *this;
}

SqlCmd& SqlCmd::OnConflict(std::string_view cols) {
  onConfCols_ = cols;
  return *this;
}

// An empty phrase is stored as the marker "NOTHING", because an empty updateSet_ means that none
// was given and makes an upsert fill in its default.
SqlCmd& SqlCmd::USet(std::string_view setPhrase) {
  updateSet_ = setPhrase.empty() ? std::string("NOTHING") : std::string(setPhrase);
  return *this;
}

SqlCmd& SqlCmd::Limit(int n) {
  limit_ = n;
  return *this;
}

SqlCmd& SqlCmd::Offset(int64_t n) {
  offset_ = n;
  return *this;
}

std::string SqlCmd::Any() { return statement(); }

// The text is appended after the whole statement, so the command must not carry a Limit() of its
// own.
std::string SqlCmd::One() { return statement() + " LIMIT 1"; }

// PostgreSQL's ARRAY(subquery) accepts a single output column, so the command must select exactly
// one.
std::string SqlCmd::Array() { return "SELECT ARRAY(" + statement() + ")"; }

// The statement becomes a derived table named arragg. Column "id" gives "SELECT
// array_agg(arragg.id) FROM (...) arragg"; an empty name aggregates the row value arragg itself.
// The column must be named as the inner statement outputs it.
std::string SqlCmd::ArrayAgg(std::string_view aggCol) {
  std::string out = "SELECT array_agg(";
  out.append("arragg");
  if (!aggCol.empty()) out.append(".").append(aggCol);
  out.append(") FROM (").append(statement()).append(") arragg");
  return out;
}

std::string SqlCmd::Returning(std::string_view retCols) {
  std::string out = statement();
  out.append(" RETURNING ");
  if (retCols == "*") {
    out.append(table_->cols2getAliased());
  } else {
    out.append(retCols);
  }
  return out;
}

const std::string& SqlCmd::firstColsOrPanic() const {
  // The program's models always give inserts and copies their column entry; a command without
  // one is a bug in its caller, and an INSERT or COPY guessed without columns would store
  // values in the wrong places.
  if (cols_.empty()) {
    throw base::Panic(fmt::format("sql builder: {}on {} has no column entry", sqlVerbText(verb_),
                                  table_->name()));
  }
  return cols_.front().cols;
}

// Conditions are joined without parentheses of their own. AND binds tighter than OR, so a
// condition with a top-level OR must arrive already parenthesised, as WhereDNF returns it.
void SqlCmd::appendWhere(std::string& out) const {
  if (where_.empty()) return;
  out.append(" WHERE ");
  for (std::size_t i = 0; i < where_.size(); ++i) {
    if (i > 0) out.append(" AND ");
    out.append(where_[i]);
  }
}

void SqlCmd::appendSelect(std::string& out) const {
  out.append("SELECT ");
  if (!distOnCols_.empty()) out.append("DISTINCT ON (").append(distOnCols_).append(") ");
  for (std::size_t i = 0; i < cols_.size(); ++i) {
    if (i > 0) out.push_back(',');
    const colsEntry& entry = cols_[i];
    // "*" expands to the columns of the entry's own table, which may be a joined one. Other text
    // is written unchanged, so the caller adds aliases where names could clash.
    out.append(entry.cols == "*" ? entry.tbl->cols2getAliased() : entry.cols);
  }
  out.append(" FROM ").append(table_->name()).append(" ").append(table_->alias());
  // Joins keep their call order, so an ON condition may refer to the aliases of tables joined
  // before it.
  for (const joinEntry& join : joins_) {
    out.append(" ").append(joinTypeText(join.jType)).append(" ");
    out.append(join.tbl->name()).append(" ").append(join.tbl->alias());
    out.append(" ON (").append(join.onCond).append(")");
  }
  appendWhere(out);
  if (!groupByCols_.empty()) out.append(" GROUP BY ").append(groupByCols_).append(" ");
  if (!orderByCols_.empty()) out.append(" ORDER BY ").append(orderByCols_);
  // Zero or less writes no clause: a limit of 0 means unlimited, not an empty result.
  if (limit_ > 0) {
    out.append(" LIMIT ");
    appendInt(out, limit_);
  }
  if (offset_ > 0) {
    out.append(" OFFSET ");
    appendInt(out, offset_);
  }
}

void SqlCmd::appendInsert(std::string& out) const {
  const std::string& cols = firstColsOrPanic();
  out.append("INSERT INTO ").append(table_->name()).append(" AS ").append(table_->alias());
  // An entry that exists but is empty drops the column list, and PostgreSQL then matches the
  // values to the table's columns in their declared order.
  if (!cols.empty()) out.append(" (").append(cols).append(")");
  out.append(" VALUES ").append(values_);
  // Without a conflict target the SET phrase is ignored and a duplicate key is an error from the
  // server.
  if (onConfCols_.empty()) return;
  out.append(" ON CONFLICT (").append(onConfCols_).append(") DO ");
  // A plain insert that names a conflict target needs USet() as well, since only the upsert verb
  // fills in a default phrase.
  if (updateSet_ == "NOTHING") {
    out.append("NOTHING");
  } else {
    out.append("UPDATE SET ").append(updateSet_);
  }
}

// Not const, because the upsert branch stores its defaults in the command.
std::string SqlCmd::statement() {
  std::string out;
  out.reserve(256);
  switch (verb_) {
    case sqlVerb::kSelect:
      appendSelect(out);
      return out;
    case sqlVerb::kInsertSet:
      // Target and phrase are defaulted separately, so a caller may override one alone: USet("")
      // with no OnConflict() renders ON CONFLICT on the table's unique key with DO NOTHING.
      if (onConfCols_.empty()) onConfCols_ = table_->colsUnique();
      if (updateSet_.empty()) updateSet_ = sqlSetDevNul(*clock_);
      appendInsert(out);
      return out;
    case sqlVerb::kInsert:
      appendInsert(out);
      return out;
    case sqlVerb::kUpdate:
      // No alias is declared here, unlike in the DELETE below, so conditions name the columns bare
      // or by table name. Without a condition the statement applies to the whole table.
      out.append("UPDATE ").append(table_->name()).append(" SET ").append(updateSet_);
      appendWhere(out);
      return out;
    case sqlVerb::kDelete:
      out.append("DELETE FROM ").append(table_->name()).append(" ").append(table_->alias());
      appendWhere(out);
      return out;
    case sqlVerb::kCopyIn: {
      const std::string& cols = firstColsOrPanic();
      out.append("COPY ").append(table_->name()).append(" (").append(cols).append(") FROM STDIN");
      return out;
    }
  }
  // Reached only if no case matched, as each case returns. The switch has no default label, which
  // lets a compiler warn when a new verb is not handled.
  fatalUnknownVerb(verb_);
}

// Numbers run along a row and then on to the next, so arguments are bound row by row. Two columns
// and two rows from 3 give "($3,$4),($5,$6)" and the next number 7. With columns but no rows the
// text is empty and the number is unchanged.
SqlFragment ValsExprArgN(int numCols, int numRows, int argN) {
  // The single-row forms are by far the most frequent; they need no building.
  static constexpr std::array<std::string_view, 6> kOneRow = {
      "(default)", "($1)", "($1,$2)", "($1,$2,$3)", "($1,$2,$3,$4)", "($1,$2,$3,$4,$5)"};
  // The table is indexed by column count and its texts start at $1, hence the test on argN. Three
  // columns give "($1,$2,$3)" and 4; zero columns give "(default)" and 1.
  if (numRows == 1 && argN == 1 && numCols >= 0 && numCols < static_cast<int>(kOneRow.size())) {
    return {std::string(kOneRow[static_cast<std::size_t>(numCols)]), numCols + 1};
  }
  std::string out;
  if (numCols <= 0) {
    out.append("(default)");
    for (int row = 1; row < numRows; ++row) out.append(",(default)");
    return {std::move(out), argN};
  }
  // The guard keeps a negative count from turning into a huge unsigned size. Five characters per
  // placeholder is an estimate, and the string still grows if it falls short.
  if (numRows > 0) out.reserve(static_cast<std::size_t>(numCols) * numRows * 5);
  for (int row = 0; row < numRows; ++row) {
    if (row > 0) out.push_back(',');
    out.push_back('(');
    for (int col = 0; col < numCols; ++col) {
      if (col > 0) out.push_back(',');
      appendPlaceholder(out, argN++);
    }
    out.push_back(')');
  }
  return {std::move(out), argN};
}

// Columns {"a","b"} from 2 give "a=$2,b=$3". No next number is returned, so the caller works it
// out before numbering a following WHERE.
std::string USetPhrase(const std::vector<std::string>& cols2set, int argN) {
  std::string out;
  for (std::size_t i = 0; i < cols2set.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append(cols2set[i]).append("=");
    appendPlaceholder(out, argN + static_cast<int>(i));
  }
  return out;
}

// Columns a and b with two rows from 1 give "(a=$1 AND b=$2 OR a=$3 AND b=$4)" and 5. The inner
// groups need no parentheses because AND binds tighter; the outer pair lets the text be joined to
// other conditions. At least one row and one column are needed for a valid condition.
SqlFragment WhereDNF(const std::vector<std::string>& cols, int numRows, int argN) {
  std::string out;
  if (numRows > 0) out.reserve(cols.size() * static_cast<std::size_t>(numRows) * 10);
  out.push_back('(');
  for (int row = 0; row < numRows; ++row) {
    if (row > 0) out.append(" OR ");
    for (std::size_t col = 0; col < cols.size(); ++col) {
      if (col > 0) out.append(" AND ");
      out.append(cols[col]).append("=");
      appendPlaceholder(out, argN++);
    }
  }
  out.push_back(')');
  return {std::move(out), argN};
}

// Needs num of at least 1, because PostgreSQL does not accept an empty IN list. Column "id" with 2
// values from 4 gives "id IN ($4,$5)" and 6.
SqlFragment WhereIN(std::string_view col, int num, int argN) {
  std::string out;
  if (num > 0) out.reserve(col.size() + static_cast<std::size_t>(num) * 10);
  out.append(col).append(" IN (");
  for (int i = 0; i < num; ++i) {
    if (i > 0) out.push_back(',');
    appendPlaceholder(out, argN++);
  }
  out.push_back(')');
  return {std::move(out), argN};
}

// Input "*foo" with "$2" gives " LIKE ('%' || $2)" and the pattern "foo" to bind as $2. The
// wildcards stand in the SQL text, outside the bound value. Without a star the clause matches the
// exact name.
LikeClause WhereLIKE(std::string_view input, std::string_view argNstr) {
  WildcardedName name = parseAlphaNumericDotWildcarded(input);
  if (name.core.empty()) return {"", "", false};
  std::string clause;
  clause.reserve(30);
  clause.append(" LIKE (");
  if (name.leading) clause.append("'%' || ");
  clause.append(argNstr);
  if (name.trailing) clause.append(" || '%'");
  clause.push_back(')');
  return {std::move(clause), std::string(name.core), true};
}

// The second is fixed when the text is built, not when the statement runs.
std::string sqlSetDevNul(const base::Clock& clock) {
  std::string out = "devnull=";
  appendInt(out, base::UnixSeconds(clock.Now()));
  return out;
}

// Indexed directly by row count, so entry 0 is a filler and a maximum of 0 or less yields just
// that entry. The plain insert verb is used, which leaves no clock second frozen in the stored
// texts.
std::vector<std::string> PrecomputeSqlInsert(const TableModel& tbl, int maxNumDPs) {
  std::vector<std::string> out(static_cast<std::size_t>(std::max(maxNumDPs, 0)) + 1);
  for (int n = 1; n <= maxNumDPs; ++n) {
    out[static_cast<std::size_t>(n)] = tbl.Insert().Cols2insertValsExpr(n).Any();
  }
  return out;
}

std::string CSVConcat(const std::vector<std::string_view>& strs) {
  std::string out;
  for (std::string_view s : strs) {
    // Skipping empty parts avoids stray commas for tables without an id or further columns:
    // {"id","","a,b"} gives "id,a,b".
    if (s.empty()) continue;
    if (!out.empty()) out.push_back(',');
    out.append(s);
  }
  return out;
}

// "a,,b" with prefix "t." gives "t.a,,t.b". Spaces are not trimmed and parentheses are not
// understood, so the list must hold plain names without blanks; a function call with two arguments
// would be split in the middle.
std::string CSVPrefix(std::string_view csv, std::string_view prefix) {
  std::string out;
  if (csv.empty()) return out;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = csv.find(',', start);
    std::string_view piece =
        csv.substr(start, comma == std::string_view::npos ? csv.npos : comma - start);
    if (!piece.empty()) out.append(prefix).append(piece);
    if (comma == std::string_view::npos) break;
    out.push_back(',');
    start = comma + 1;
  }
  return out;
}

}  // namespace peldor::dbs
