#include "dbs/dbpq/dbpq_libpq.h"

#include <string>
#include <vector>

#include "dbs/dbpq/dbpq_error.h"

namespace peldor::dbs {
namespace {

struct paramArrays {
  std::vector<const char*> values;
  explicit paramArrays(const SqlArgs& args) {
    values.reserve(args.size());
    for (const SqlArg& a : args) values.push_back(a.IsNull() ? nullptr : a.Text().c_str());
  }
};

std::string trimmed(const char* s) {
  std::string out = s ? s : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace

base::Error resultError(PGconn* conn, const PGresult* res, ExecStatusType want) {
  if (res != nullptr && PQresultStatus(res) == want) return {};
  if (res != nullptr) {
    const char* sqlstate = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    if (sqlstate != nullptr && primary != nullptr) {
      const char* detail = PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL);
      return NewPgServerError({sqlstate, primary, detail ? detail : ""});
    }
    std::string msg = trimmed(PQresultErrorMessage(res));
    if (!msg.empty()) return base::Error::New(msg);
    if (PQresultStatus(res) != PGRES_FATAL_ERROR) {
      return base::Error::New(std::string("unexpected result status ") +
                              PQresStatus(PQresultStatus(res)));
    }
  }
  std::string msg = trimmed(PQerrorMessage(conn));
  return base::Error::New(msg.empty() ? "the client returned no result" : msg);
}

pgResult execParams(PGconn* conn, std::string_view sqlcmd, const SqlArgs& args) {
  paramArrays p(args);
  return pgResult(PQexecParams(conn, std::string(sqlcmd).c_str(), static_cast<int>(args.size()),
                               nullptr, p.values.data(), nullptr, nullptr, 0));
}

pgResult execPrepared(PGconn* conn, const SqlArgs& args) {
  paramArrays p(args);
  return pgResult(PQexecPrepared(conn, "", static_cast<int>(args.size()), p.values.data(), nullptr,
                                 nullptr, 0));
}

}  // namespace peldor::dbs
