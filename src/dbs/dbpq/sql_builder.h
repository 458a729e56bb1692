// The statement builder of the relational stores. Each table is described once by a TableModel;
// a statement is assembled as an SqlCmd (a verb on a table plus clauses) and rendered to text.
// Free functions produce the repeated fragments with numbered placeholders ($1, $2, ...):
// multi-row VALUES lists, SET phrases, disjunctive WHERE conditions, IN lists, LIKE clauses and
// comma-separated column lists.
//
// Values never enter the text: the access layer binds them as arguments. The only exceptions are
// the current second written by the upsert default, numeric LIMIT and OFFSET values, and the
// names and bounds of the partition DDL, all of which come from the program, never from input.
//
// Threads: a TableModel is immutable apart from its cached aliased column list, which is
// published atomically, so models are shared freely. An SqlCmd refers to its models (they must
// outlive it) and belongs to the one caller that builds and renders it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"

namespace peldor::dbs {

class SqlCmd;

// What a table model is made of. A name may also be "(" + a subquery + ") as", with the
// subquery's alias as the model's alias, so a derived table can stand where a table does.
// Every field has a default so that a model names only what its table has:
//   TableModel({.name = "counter", .alias = "c", .colId = "id", .cols2insert = "cid,rids,metric"})
struct TableModelDef {
  std::string name{};           // written after FROM, INTO, UPDATE
  std::string alias{};          // empty selects "t"
  std::string colId{};          // the id column; empty for tables without one
  std::string cols2insert{};    // comma-separated columns an insert supplies, in argument order
  std::string otherCols2get{};  // further columns a full read returns after the inserted ones
  std::string colsUnique{};     // the unique key: default conflict target, partition primary key
};

// One table of a store, defined at start and shared by every task. Stores may derive from it to
// keep their own column names and precomputed statements beside it.
class TableModel {
 public:
  explicit TableModel(TableModelDef def);
  TableModel(const TableModel&) = delete;
  TableModel& operator=(const TableModel&) = delete;

  const std::string& name() const { return name_; }
  const std::string& alias() const { return alias_; }
  const std::string& colId() const { return colId_; }
  const std::string& cols2insert() const { return cols2insert_; }
  // The number of insert columns: the count of commas plus one.
  int cols2insertNum() const { return cols2insertNum_; }
  const std::string& otherCols2get() const { return otherCols2get_; }
  const std::string& colsUnique() const { return colsUnique_; }

  // A new command on this table with the matching verb. InsertOrSet renders as an INSERT that,
  // without clauses of its own, conflicts on colsUnique and then writes the clock's current
  // second into the row's devnull column, so RETURNING yields an existing row's id too.
  SqlCmd Select() const;
  SqlCmd Insert() const;
  SqlCmd InsertOrSet(const base::Clock& clock = base::SystemClock()) const;
  SqlCmd Update() const;
  SqlCmd CopyIn() const;
  SqlCmd Delete() const;

  // Each column of the comma-separated list prefixed with the alias and ".".
  std::string ToAlias(std::string_view csvCols) const;
  // The id column prefixed with the alias and "." (for example acqs.id).
  std::string AcolId() const;
  // The id column, the insert columns and the further columns, each prefixed with the alias.
  // Computed on first use and kept for the life of the model.
  const std::string& cols2getAliased() const;
  // The DDL that creates one range partition of this (partitioned) table, keyed by colsUnique.
  // The bounds are timestamp texts formatted by the caller.
  std::string CreateTablePartition10(std::string_view tblPartName, std::string_view tBeginStr,
                                     std::string_view tEndExStr) const;

 private:
  std::string name_;
  std::string alias_;
  std::string colId_;
  std::string cols2insert_;
  int cols2insertNum_;
  std::string otherCols2get_;
  std::string colsUnique_;
  // Set once; a task that loses the race to publish drops its own copy and uses the winner's.
  mutable std::atomic<std::shared_ptr<const std::string>> lazyCols2getAliased_;
};

enum class sqlVerb { kSelect, kInsert, kInsertSet, kUpdate, kCopyIn, kDelete };
// "SELECT ", "INSERT ", "_insert_set_", "UPDATE ", "COPYIN " or "DELETE ".
std::string_view sqlVerbText(sqlVerb verb);

enum class joinType { kJoin, kRightJoin };
// "JOIN" or "RIGHT JOIN".
std::string_view joinTypeText(joinType jType);

// A column entry: a comma-separated column text of `tbl`, or "*" for all of its columns with
// its alias.
struct colsEntry {
  const TableModel* tbl;
  std::string cols;
};

struct joinEntry {
  const TableModel* tbl;
  std::string onCond;
  joinType jType;
};

// One statement under construction. Clause operations return the command itself so calls
// chain; the finishing operations render it. Rendering an upsert fills its conflict target and
// SET phrase into the command, so rendering it again repeats the first rendering's second.
class SqlCmd {
 public:
  SqlCmd(const TableModel& table, sqlVerb verb, const base::Clock& clock = base::SystemClock());

  SqlCmd& Cols(std::string_view cols);
  SqlCmd& ColsTbl(const TableModel& tbl, std::string_view cols);
  // The table's insert columns as the column entry and a VALUES list of numRows rows from $1.
  SqlCmd& Cols2insertValsExpr(int numRows);
  // JOIN tbl2join ON (alias.tbl2joinCol + op + rhsCol).
  SqlCmd& Join(const TableModel& tbl2join, std::string_view tbl2joinCol, std::string_view op,
               std::string_view rhsCol, joinType jType);
  // Adds a condition (joined by " AND ", written unchanged); an empty one is ignored.
  SqlCmd& Where(std::string_view where);
  SqlCmd& DistinctOn(const std::vector<std::string>& cols);
  SqlCmd& OrderBy(const std::vector<std::string>& cols);
  SqlCmd& GroupBy(const std::vector<std::string>& cols);
  SqlCmd& Values(std::string_view expression);
  SqlCmd& OnConflict(std::string_view cols);
  // The SET phrase of an UPDATE or of an upsert's DO UPDATE; empty means DO NOTHING.
  SqlCmd& USet(std::string_view setPhrase);
  SqlCmd& Limit(int n);
  SqlCmd& Offset(int64_t n);

  // The statement.
  std::string Any();
  // The statement + " LIMIT 1".
  std::string One();
  // "SELECT ARRAY(" + the statement + ")".
  std::string Array();
  // The statement's rows aggregated into one array, of column aggCol or of whole rows.
  std::string ArrayAgg(std::string_view aggCol);
  // The statement + " RETURNING " + retCols, where "*" stands for all aliased columns.
  std::string Returning(std::string_view retCols);

 private:
  std::string statement();
  void appendSelect(std::string& out) const;
  void appendInsert(std::string& out) const;
  void appendWhere(std::string& out) const;
  const std::string& firstColsOrPanic() const;

  const TableModel* table_;
  sqlVerb verb_;
  const base::Clock* clock_;
  std::vector<colsEntry> cols_;
  std::string distOnCols_;
  std::vector<joinEntry> joins_;
  std::vector<std::string> where_;
  std::string orderByCols_;
  int limit_ = 0;
  int64_t offset_ = 0;
  std::string groupByCols_;
  std::string values_;
  std::string onConfCols_;
  std::string updateSet_;
};

// A fragment and the placeholder number that follows it.
struct SqlFragment {
  std::string text;
  int nextArgN;
};

// numRows parenthesised rows of numCols placeholders numbered on from argN, comma-separated.
// With numCols 0 every row is "(default)" (at least one) and argN comes back unchanged.
SqlFragment ValsExprArgN(int numCols, int numRows, int argN);

// "col=$argN,col2=$argN+1,...". The next number is argN + the number of columns.
std::string USetPhrase(const std::vector<std::string>& cols2set, int argN);

// "(" + numRows rows joined by " OR ", each its columns as col=$n joined by " AND " + ")".
SqlFragment WhereDNF(const std::vector<std::string>& cols, int numRows, int argN);

// col + " IN ($argN,...)" with num placeholders.
SqlFragment WhereIN(std::string_view col, int num, int argN);

// A LIKE clause for a name pattern with an optional leading and trailing "*".
struct LikeClause {
  std::string clause;   // " LIKE (" ... ")", to be written after the column
  std::string pattern;  // the argument that argNstr stands for
  bool ok;              // false when the pattern is empty or holds more than letters, digits, dots
};
LikeClause WhereLIKE(std::string_view input, std::string_view argNstr);

// "devnull=" + the clock's current Unix second.
std::string sqlSetDevNul(const base::Clock& clock = base::SystemClock());

// Entry n (1..maxNumDPs) is the INSERT of n rows into tbl; entry 0 is empty.
std::vector<std::string> PrecomputeSqlInsert(const TableModel& tbl, int maxNumDPs);

// The non-empty texts joined by ",".
std::string CSVConcat(const std::vector<std::string_view>& strs);
// Every non-empty comma-separated piece of csv preceded by prefix; empty pieces stay empty.
std::string CSVPrefix(std::string_view csv, std::string_view prefix);

}  // namespace peldor::dbs
