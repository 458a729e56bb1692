#include "dbs/dbpq/common.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <regex>

#include "dbs/dbpq/dbpq.h"
#include "dbs/records/logger.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

int64_t badConnStrFormat() {
  Logger().Error("Error: Bad input", plogger::String("", "Unexpected connection string format"));
  return 0;
}

int64_t parsePort(std::string_view digits) {
  int64_t port = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (ec != std::errc() || end != digits.data() + digits.size()) return badConnStrFormat();
  return port;
}

// The URI form names its port in the host part ("postgresql://u@h:5432/db") or as "?port=".
int64_t portOfUri(std::string_view connStr) {
  char* err = nullptr;
  std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> opts(
      PQconninfoParse(std::string(connStr).c_str(), &err), PQconninfoFree);
  PQfreemem(err);
  if (!opts) return badConnStrFormat();
  for (PQconninfoOption* o = opts.get(); o->keyword != nullptr; ++o) {
    if (std::string_view(o->keyword) == "port" && o->val != nullptr && *o->val != '\0') {
      std::string_view v = o->val;
      if (v.find(',') != std::string_view::npos) return badConnStrFormat();  // several hosts
      return parsePort(v);
    }
  }
  return badConnStrFormat();
}

}  // namespace

int64_t getPortFromConnStr(std::string_view connStr) {
  if (connStr.starts_with("postgresql://") || connStr.starts_with("postgres://")) {
    return portOfUri(connStr);
  }
  static const std::regex kPort(R"(\s*port\s*=\s*(\d+)(?:\s+|$))");
  std::string s(connStr);
  auto begin = std::sregex_iterator(s.begin(), s.end(), kPort);
  auto end = std::sregex_iterator();
  if (std::distance(begin, end) != 1) return badConnStrFormat();
  return parsePort((*begin)[1].str());
}

int64_t getPortOfDb(Dbpqer& store) { return getPortFromConnStr(store.getDbpq().connStr()); }

SqlArgs DbIDs2interfaces(std::span<const DbID> ids) {
  SqlArgs args;
  args.reserve(ids.size());
  for (DbID id : ids) args.emplace_back(id);
  return args;
}

std::string colsRsrcId::getWhere(std::string_view keyArg, std::string_view rtypeArg,
                                 std::string_view idValueArg, std::string_view schemeArg) const {
  const std::pair<const std::string*, std::string_view> items[] = {
      {&key, keyArg}, {&rtype, rtypeArg}, {&idValue, idValueArg}, {&scheme, schemeArg}};
  std::string out;
  for (const auto& [col, arg] : items) {
    if (arg == "*") continue;
    if (!out.empty()) out.append(" AND ");
    out.append(*col).append("=").append(arg);
  }
  return out;
}

const colsRsrcId& _colsRsrcId() {
  static const colsRsrcId* const c = new colsRsrcId();
  return *c;
}

}  // namespace peldor::dbs
