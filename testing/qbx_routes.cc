/*
 * Holds the handlers of the simulated host's operations and the table that finds one by service
 * and operation. A handler first reads its payload into a typed value and answers a malformed one
 * as invalid input; it then works on the host's catalogue, queries or profiles and returns a
 * failure or the finished answer text. Where handlers touch the host's members directly they hold
 * host.mu, while host.Lookup is called without it.
 */
#include "base/json/write.h"
#include "testing/qbx_host_state.h"

namespace peldor::testing::qbx {
namespace {

using json::Value;

constexpr std::string_view kCountersService = "com.tuvora.stats.provider.counters";
constexpr std::string_view kProfilesService = "com.tuvora.qbx.authentication.client_profiles";

ApiFailure QueryNotFound(const std::string& id) {
  return ApiFailure{"NOT_FOUND", "com.tuvora.stats.queryNotFound", "No query " + id, {id}};
}

RpcFailure InvalidInput(const std::string& why) {
  return RpcFailure{kInvalidInput, "invalid input: " + why};
}

Outcome Output(const Call& call, const Value& output) {
  return SuccessAnswer(call.id, json::Write(output));
}

Outcome ListCounters(Host& host, const Call& call, std::int64_t) {
  std::string why;
  auto since = ReadSince(*call.payload, why);
  if (!since) return InvalidInput(why);
  std::shared_ptr<const QbxCatalogue> catalogue;
  {
    // Only the shared pointer is copied under the lock. The copy keeps this catalogue alive while
    // the list is written, even if the host is given another one, and other calls need not wait
    // for the writing.
    std::lock_guard lock(host.mu);
    catalogue = host.catalogue;
  }
  return Output(call, CounterListOutput(*catalogue, *since));
}

Outcome CreateQuery(Host& host, const Call& call, std::int64_t now) {
  std::string why;
  auto spec = ReadCreateSpec(*call.payload, why);
  if (!spec) return InvalidInput(why);
  std::lock_guard lock(host.mu);
  // The number is stored only after Make has succeeded, so a refused request uses none up: with 4
  // queries created, a refusal leaves 4 and the next attempt is "query-5" again. The lock spans
  // both steps, so two calls cannot take the same number.
  const std::int64_t number = host.queries_created + 1;
  auto made = Query::Make("query-" + std::to_string(number), std::move(*spec), *host.catalogue,
                          host.spec.vms, host.spec.seed, host.spec.number, now);
  if (auto* failure = std::get_if<ApiFailure>(&made)) return std::move(*failure);
  auto& query = std::get<std::shared_ptr<Query>>(made);
  host.queries_created = number;
  host.queries.emplace(number, query);
  return Output(
      call, Value::Object({{"query", Value::String(query->id())}, {"messages", Value::Array()}}));
}

Outcome GetQuery(Host& host, const Call& call, std::int64_t now) {
  std::string why;
  auto id = ReadQueryId(*call.payload, why);
  if (!id) return InvalidInput(why);
  auto query = host.Lookup(*id, now);
  if (!query) return QueryNotFound(*id);
  return Output(call, query->GetOutput());
}

Outcome ListQueries(Host& host, const Call& call, std::int64_t now) {
  std::string why;
  if (!ReadEmpty(*call.payload, why)) return InvalidInput(why);
  Value ids = Value::Array();
  {
    std::lock_guard lock(host.mu);
    // Dropping and listing share one lock, so the ids are those left at the same moment.
    host.DropExpired(now);
    for (const auto& [number, query] : host.queries) ids.Push(Value::String(query->id()));
  }
  return Output(call, ids);
}

Outcome ExecuteQuery(Host& host, const Call& call, std::int64_t now) {
  std::string why;
  auto id = ReadQueryId(*call.payload, why);
  if (!id) return InvalidInput(why);
  auto query = host.Lookup(*id, now);
  if (!query) return QueryNotFound(*id);
  // The query appends its prepared text straight into the answer, without building a Value. Head,
  // output and tail must follow in this order to give the same shape as SuccessAnswer.
  std::string body = SuccessHead(call.id);
  query->AppendExecuteOutput(body, now);
  body += kSuccessTail;
  return body;
}

Outcome DeleteQuery(Host& host, const Call& call, std::int64_t now) {
  std::string why;
  auto id = ReadQueryId(*call.payload, why);
  if (!id) return InvalidInput(why);
  auto query = host.Lookup(*id, now);
  if (!query) return QueryNotFound(*id);
  {
    std::lock_guard lock(host.mu);
    // The lock is taken anew after the lookup, so another call may have removed the query in
    // between; then nothing matches and the answer is still a success. Comparing pointers is
    // reliable because the local one keeps the object alive, so its address cannot be reused.
    std::erase_if(host.queries, [&](const auto& q) { return q.second == query; });
  }
  return Output(call, Value());
}

Outcome CreateProfile(Host& host, const Call& call, std::int64_t) {
  std::string why;
  auto spec = ReadProfileCreate(*call.payload, why);
  if (!spec) return InvalidInput(why);
  std::lock_guard lock(host.mu);
  auto created = host.profiles.Create(*spec);
  if (auto* failure = std::get_if<ApiFailure>(&created)) return std::move(*failure);
  return Output(call, Value::String(std::get<std::string>(created)));
}

Outcome ListProfiles(Host& host, const Call& call, std::int64_t) {
  std::string why;
  auto filter = ReadProfileFilter(*call.payload, why);
  if (!filter) return InvalidInput(why);
  std::lock_guard lock(host.mu);
  return Output(call, host.profiles.ListOutput(*filter));
}

Outcome UpdateProfile(Host& host, const Call& call, std::int64_t) {
  std::string why;
  auto update = ReadProfileUpdate(*call.payload, why);
  if (!update) return InvalidInput(why);
  std::lock_guard lock(host.mu);
  // Update reports success by an empty result, so a value here is the refusal.
  if (auto failure = host.profiles.Update(*update)) return std::move(*failure);
  return Output(call, Value());
}

// Operation names such as "list" and "create" recur under several services, so only the pair of
// service and operation identifies a row. FindRoute does not compare the path in the first column.
constexpr Route kRoutes[] = {
    {"/stats", kCountersService, "list", ListCounters},
    {"/stats", kQueriesService, "create", CreateQuery},
    {"/stats", kQueriesService, "get", GetQuery},
    {"/stats", kQueriesService, "list", ListQueries},
    {"/stats", kQueriesService, "execute", ExecuteQuery},
    {"/stats", kQueriesService, "delete", DeleteQuery},
    {"/api", kProfilesService, "create", CreateProfile},
    {"/api", kProfilesService, "list", ListProfiles},
    {"/api", kProfilesService, "update", UpdateProfile},
};

}  // namespace

// Scans the table in order. The pointer refers to a static row and stays valid for the life of the
// program; it is null when no row matches both names.
const Route* FindRoute(std::string_view service, std::string_view operation) {
  for (const Route& r : kRoutes) {
    if (r.service == service && r.operation == operation) return &r;
  }
  return nullptr;
}

ApiFailure TokenRefused() {
  return ApiFailure{"UNAUTHENTICATED",
                    "com.tuvora.qbx.authentication.token_context",
                    "The request's security context holds no token this host accepts",
                    {}};
}

}  // namespace peldor::testing::qbx
