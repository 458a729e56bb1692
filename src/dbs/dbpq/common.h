// Helpers the stores share: the port of a database from its connection string, lists of row
// ids, and the WHERE text for the resource-id columns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbs/dbpq/dbpq_value.h"
#include "dbs/records/column_types.h"

namespace peldor::dbs {

class Dbpq;

// What a store gives to reach its handle.
class Dbpqer {
 public:
  virtual ~Dbpqer() = default;
  virtual Dbpq& getDbpq() = 0;
};

// The port of the key=value item "port=<digits>" when the string holds exactly one such item
// (or, in URI form, the port the URI names). Otherwise logs the error record "Error: Bad input"
// and returns 0.
int64_t getPortFromConnStr(std::string_view connStr);
// getPortFromConnStr of the store's connection string.
int64_t getPortOfDb(Dbpqer& store);

// The ids as statement arguments, in order.
SqlArgs DbIDs2interfaces(std::span<const DbID> ids);

// The column names of a resource id in the state and time-series tables.
struct colsRsrcId {
  std::string key = "key_";
  std::string rtype = "type_";
  std::string idValue = "id_value";
  std::string scheme = "scheme";
  std::string orderBy = "type_,scheme,id_value";
  std::vector<std::string> cols = {"key_", "type_", "id_value", "scheme"};

  // "col=arg" for every argument that is not "*", in the order key_, type_, id_value, scheme,
  // joined by " AND ". The arguments are placeholder texts chosen by the caller.
  std::string getWhere(std::string_view key, std::string_view rtype, std::string_view idValue,
                       std::string_view scheme) const;
};

const colsRsrcId& _colsRsrcId();

}  // namespace peldor::dbs
