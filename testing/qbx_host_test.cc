// The simulated QBX host over TLS, with requests written here as text.
#include "testing/qbx_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#include "base/http/client/client.h"
#include "base/json/parse.h"
#include "base/json/write.h"
#include "testing/background.h"
#include "testing/qbx_estate.h"
#include "testing/qbx_values.h"
#include "testing/tls_ca.h"

namespace peldor::testing {
namespace {

using base::json::Value;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Services kCounters and kQueries answer at "/stats", which is the default path of the helpers
// below. A call to kProfiles has to pass "/api" itself, or it gets -32601.
constexpr std::string_view kCounters = "com.tuvora.stats.provider.counters";
constexpr std::string_view kQueries = "com.tuvora.stats.provider.queries";
constexpr std::string_view kProfiles = "com.tuvora.qbx.authentication.client_profiles";

// A dwix invoke request; `security` is the "securityCtx" member's text, or empty for none.
std::string Invoke(
    std::string_view service, std::string_view operation, std::string_view payload,
    std::string_view security =
        R"({"schemeId":"com.tuvora.dwix.std.security.oauth","accessToken":"t0k3n"})") {
  // The context is put together from pieces so that an empty `security` leaves the member out
  // altogether, which is a different case from sending it with an empty token. The texts go in
  // without escaping, so arguments must already be valid JSON.
  std::string ctx = R"({"appCtx":{"opId":"Peldor-op"})";
  if (!security.empty()) ctx += R"(,"securityCtx":)" + std::string(security);
  ctx += "}";
  // The id is fixed because Output and the JSON-RPC error test compare it with the id that comes
  // back.
  return R"({"method":"invoke","params":{"input":{"STRUCTURE":{"operation-input":)" +
         std::string(payload) + R"(}},"serviceId":")" + std::string(service) + R"(","ctx":)" + ctx +
         R"(,"operationId":")" + std::string(operation) + R"("},"id":"Peldor1.0","jsonrpc":"2.0"})";
}

// Wraps `content`, which must be JSON text already, in the tagged structure form. Calls nest, as
// when an instance is tagged inside a tagged create spec.
std::string Tagged(std::string_view type, std::string_view content) {
  return R"({"STRUCTURE":{")" + std::string(type) + R"(":)" + std::string(content) + "}}";
}

// A create spec of instances written as {"counter","edition","chandle", map entries}.
std::string CreateSpec(const std::vector<std::string>& instances, int ttl = 600) {
  // Each instance is tagged on its own and a comma goes before every one but the first, so an
  // empty vector yields an empty list.
  std::string list;
  for (const std::string& i : instances) {
    list +=
        (list.empty() ? "" : ",") + Tagged("com.tuvora.stats.provider.queries.stat_instance", i);
  }
  return R"({"spec":)" +
         Tagged("com.tuvora.stats.provider.queries.create_spec",
                R"({"view":"peldor","time_to_live":)" + std::to_string(ttl) + R"(,"instances":[)" +
                    list + "]}") +
         "}";
}

// Writes the resource ids as a list of tagged map entries whose values are always text. An empty
// `ids` gives an empty list, and another `edition` than 1 names one the estate's counters do not
// have.
std::string Instance(std::string_view counter, int chandle,
                     std::vector<std::pair<std::string, std::string>> ids, int edition = 1) {
  std::string entries;
  for (const auto& [k, v] : ids) {
    entries += (entries.empty() ? "" : ",") +
               Tagged("map-entry", R"({"key":")" + k + R"(","value":")" + v + R"("})");
  }
  return R"({"counter":")" + std::string(counter) + R"(","edition":)" + std::to_string(edition) +
         R"(,"chandle":)" + std::to_string(chandle) + R"(,"resource_ids":[)" + entries + "]}";
}

// Turns a parsed value back into text, so a test can compare a whole answer at once. Such a
// comparison also fixes the order of the members.
std::string Text(const Value& v) { return base::json::Write(v); }

// Changes the first occurrence only. `from` must occur in `text`: otherwise find gives npos and
// replace throws std::out_of_range.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  return text.replace(text.find(from), from.size(), to);
}

// The hosts' certificates come from the test's own CA, so the client needs that CA's certificate
// among its roots to complete the TLS handshake.
std::unique_ptr<base::http::Client> ClientTrusting(const TestCa& ca) {
  base::http::ClientTlsConfig tls;
  tls.roots = base::http::RootsMode::kPem;
  tls.roots_pem = ca.CertPem();
  base::http::ClientConfig config;
  config.tls = std::make_shared<base::http::ClientTls>(std::move(tls));
  return base::http::NewClient(std::move(config));
}

// One simulated host, "host-1", served over TLS with a clock that moves only when a test advances
// it. Call, Output and Refusal build on one another over Post: each reads one layer further into
// the answer.
class QbxHostTest : public ::testing::Test {
 protected:
  // Serving starts here and not in the constructor, so that a derived fixture can still change the
  // estate in its own constructor. ServeOn returns an error, and false means there was none.
  void SetUp() override {
    ASSERT_FALSE(estate.ServeOn(hosts));
    client = ClientTrusting(ca);
  }

  base::Result<base::http::ClientResponse> Post(std::string body, std::string path = "/stats",
                                                std::string host = "host-1") {
    // The path is swapped on the host's stats URL, so a test can also reach paths no accessor
    // gives, such as "/other". Errors and other statuses go back to the caller unchecked.
    base::http::ClientRequest request;
    request.method = "POST";
    const std::string stats = hosts.StatsUrl(host);
    request.url = stats.substr(0, stats.size() - std::string_view("/stats").size()) + path;
    request.header.Set("Content-Type", "application/json");
    request.body = std::move(body);
    return client->Do(kCtx, std::move(request));
  }

  // The parsed answer of a call that must get status 200.
  Value Call(std::string body, std::string path = "/stats", std::string host = "host-1") {
    // Status 200 and the content type are expected of refusals and JSON-RPC errors too, because
    // both travel in the body. The checks are EXPECTs since a function that returns a value cannot
    // use ASSERT; a failure is reported and the call goes on.
    auto [res, err] = Post(std::move(body), path, host);
    EXPECT_FALSE(err) << err.Text();
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header.Get("Content-Type"), "application/json");
    auto [v, perr] = base::json::Parse(res.body);
    EXPECT_FALSE(perr) << res.body;
    return v;
  }

  // "result"."output" of a successful call.
  Value Output(std::string body, std::string path = "/stats", std::string host = "host-1") {
    Value answer = Call(std::move(body), path, host);
    // rfind from position 0 is a test for a prefix. It fixes the order of the members and the
    // echoed id, and it fails for a JSON-RPC error, which has "error" where "result" stands.
    EXPECT_EQ(Text(answer).rfind(R"({"jsonrpc":"2.0","id":"Peldor1.0","result":)", 0), 0u)
        << Text(answer);
    // A refused call has a "result" as well, but with "error" inside, so the missing "output" is
    // what gives it away. An output of JSON null is present and counts as success.
    const Value* result = answer.Find("result");
    const Value* output = result ? result->Find("output") : nullptr;
    EXPECT_TRUE(output != nullptr) << Text(answer);
    return output ? *output : Value();
  }

  // "result"."error" of a refused call, as "<error_type> <first message id>".
  std::string Refusal(std::string body, std::string path = "/stats") {
    Value answer = Call(std::move(body), path);
    const Value* result = answer.Find("result");
    const Value* error = result ? result->Find("error") : nullptr;
    // A call that succeeded, or got a JSON-RPC error, comes back as a text no expectation matches,
    // so the failed comparison shows the whole answer.
    if (error == nullptr) return "no refusal: " + Text(answer);
    const auto& messages = error->Find("messages")->items();
    // Without messages the result is the error type followed by a single space.
    return error->Find("error_type")->text() + " " +
           (messages.empty() ? "" : messages[0].Find("id")->text());
  }

  // Creates the query over the wire with the default life of 600 seconds. Tests that need another
  // life call "create" themselves.
  std::string CreateQuery(const std::vector<std::string>& instances) {
    return Output(Invoke(kQueries, "create", CreateSpec(instances))).Find("query")->text();
  }

  // The order of these members matters. `hosts` keeps pointers to `ca` and `clock`, and members
  // are destroyed in reverse order, so both must be declared before it to outlive it.
  TestCa ca;
  base::FakeClock clock;
  QbxHosts hosts{{.ca = &ca, .clock = &clock}};
  // Expected values below follow from these numbers: seed 42, host number 1, VMs 1 to 3, and five
  // counters, of which the host counters have value numbers 1 to 3 and the VM counters 4 and 5.
  QbxEstate estate{{.hosts = 1, .host_counters = 3, .vm_counters = 2, .vms = 3, .seed = 42}};
  std::unique_ptr<base::http::Client> client;
};

// Walks the tracking number from 1 to 3: the catalogue starts at 1, a withdrawal makes it 2 and a
// registration makes it 3.
TEST_F(QbxHostTest, ListsTheCatalogueSinceATrackingNumber) {
  // The starting counters all carry number 1, so asking for changes after 0 returns the whole
  // catalogue.
  Value all = Output(Invoke(kCounters, "list", R"({"since":0})"));
  EXPECT_EQ(all.Find("last_updated")->text(), "1");
  EXPECT_EQ(Text(*all.Find("unregistered")), "[]");
  const auto& registered = all.Find("registered")->items();
  ASSERT_EQ(registered.size(), 5u);
  const Value& host_counter = registered[0];
  EXPECT_EQ(host_counter.Find("id")->text(), "disk.throughput.usage.HOST");
  EXPECT_EQ(host_counter.Find("metric")->text(), "disk.throughput.usage");
  EXPECT_EQ(Text(*host_counter.Find("rsrc_id_schema")), "[]");
  const Value& edition = host_counter.Find("editions")->items().at(0);
  EXPECT_EQ(edition.Find("id")->text(), "1");
  EXPECT_EQ(edition.Find("status")->text(), "DEFAULT");
  EXPECT_EQ(edition.Find("unit_info")->Find("unit")->text(), "BYTESPERSECOND");
  // The host counters take indexes 0 to 2, so index 3 is the first VM counter.
  const Value& vm_counter = registered[3];
  EXPECT_EQ(vm_counter.Find("id")->text(), "disk.throughput.usage.VM");
  const Value& level = vm_counter.Find("rsrc_id_schema")->items().at(0);
  EXPECT_EQ(level.Find("key")->text(), "vm");
  EXPECT_EQ(level.Find("type_info")->Find("type")->text(), "VM");
  EXPECT_EQ(level.Find("parent")->text(), "@self");
  EXPECT_EQ(level.Find("query_options")->text(), "EQUAL");

  // "since" is exclusive: counters registered at 1 are not news to a client that has already seen
  // 1.
  EXPECT_EQ(Text(Output(Invoke(kCounters, "list", R"({"since":1})"))),
            R"({"last_updated":1,"registered":[],"unregistered":[]})");

  ASSERT_TRUE(hosts.WithdrawCounter("host-1", "disk.throughput.contention.HOST"));
  // A second withdrawal finds nothing and must not move the tracking number, which the next answer
  // still gives as 2.
  EXPECT_FALSE(hosts.WithdrawCounter("host-1", "disk.throughput.contention.HOST"));
  EXPECT_EQ(
      Text(Output(Invoke(kCounters, "list", R"({"since":1})"))),
      R"({"last_updated":2,"registered":[],"unregistered":["disk.throughput.contention.HOST"]})");

  // This change gets number 3, so a list since 2 holds this counter alone.
  hosts.RegisterCounter("host-1", {.id = "extra.HOST", .metric = "extra", .value_number = 9});
  Value since2 = Output(Invoke(kCounters, "list", R"({"since":2})"));
  EXPECT_EQ(since2.Find("last_updated")->text(), "3");
  ASSERT_EQ(since2.Find("registered")->items().size(), 1u);
  EXPECT_EQ(since2.Find("registered")->items()[0].Find("id")->text(), "extra.HOST");
  EXPECT_EQ(hosts.LastUpdated("host-1"), 3);
  // Five once more: five at the start, less the one withdrawn, plus the one registered.
  EXPECT_EQ(Output(Invoke(kCounters, "list", R"({"since":0})")).Find("registered")->items().size(),
            5u);
}

TEST_F(QbxHostTest, ExecutesAQueryOverEveryVmOfTheHost) {
  // The fake clock stands still until Advance, so this second is also the one the executions below
  // are answered in.
  const std::int64_t second = base::UnixSeconds(clock.Now());
  // The host counter stands between the two VM counters on purpose: its snapshot must come first
  // even though its instance is the second.
  std::string query =
      CreateQuery({Instance("disk.throughput.usage.VM", 71, {{"vm", "*"}}),
                   Instance("disk.throughput.usage.HOST", 72, {{"@self", "host-1"}}),
                   Instance("disk.throughput.contention.VM", 73, {{"vm", "*"}})});
  EXPECT_EQ(query, "query-1");
  std::string execute = Invoke(kQueries, "execute", R"({"query":"query-1"})");
  Value out = Output(execute);
  EXPECT_EQ(out.Find("query")->text(), "query-1");
  EXPECT_EQ(out.Find("timestamp")->text(), "2024-05-01T12:34:56Z");
  const auto& snapshots = out.Find("snapshots")->items();
  ASSERT_EQ(snapshots.size(), 4u) << "the host's own, then one per VM";
  EXPECT_EQ(Text(*snapshots[0].Find("resource_ids")), "[]");
  const auto& own = snapshots[0].Find("values")->items();
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].Find("chandle")->text(), "72");
  EXPECT_EQ(own[0].Find("cid")->text(), "disk.throughput.usage.HOST");
  // The arguments are seed 42, host number 1, value number 1 for the first host counter, resource
  // 0 for the host itself, and the clock's second.
  EXPECT_EQ(own[0].Find("value")->Float64().value, QbxSampleValue(42, 1, 1, 0, second));
  for (int j = 1; j <= 3; ++j) {
    const Value& s = snapshots[j];
    EXPECT_EQ(Text(*s.Find("resource_ids")),
              R"([{"key":"vm","type":"VM","scheme":"guid","id_value":")" +
                  QbxInstanceUuid(42, 1, j) + R"("}])");
    // Each VM gets the instances 71 and 73 in the order they were created. Instance 72 addresses
    // the host and must not show up here.
    const auto& values = s.Find("values")->items();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].Find("chandle")->text(), "71");
    EXPECT_EQ(values[0].Find("cid")->text(), "disk.throughput.usage.VM");
    EXPECT_EQ(values[0].Find("value")->Float64().value, QbxSampleValue(42, 1, 4, j, second));
    EXPECT_EQ(values[1].Find("chandle")->text(), "73");
    EXPECT_EQ(values[1].Find("value")->Float64().value, QbxSampleValue(42, 1, 5, j, second));
  }

  // Whole bodies are compared, so not only the values but also the order and the timestamp must
  // repeat within a second.
  auto [first, err1] = Post(execute);
  auto [again, err2] = Post(execute);
  ASSERT_FALSE(err1 || err2);
  EXPECT_EQ(first.body, again.body) << "two executes in one second";
  clock.Advance(1s);
  auto [next, err3] = Post(execute);
  ASSERT_FALSE(err3);
  // The timestamp is part of the body, so the bodies differ even if a value should happen to stay
  // the same.
  EXPECT_NE(next.body, first.body);
  EXPECT_THAT(next.body, HasSubstr("2024-05-01T12:34:57Z"));
}

// Uses two queries, one for every VM and one for VM 2 by its uuid, to show that deleting the first
// leaves the second alone.
TEST_F(QbxHostTest, GetsListsAndDeletesQueries) {
  std::string a = CreateQuery({Instance("disk.throughput.usage.VM", 5, {{"vm", "*"}})});
  std::string uuid = QbxInstanceUuid(42, 1, 2);
  std::string b = CreateQuery({Instance("disk.throughput.contention.VM", 6, {{"vm", uuid}})});
  EXPECT_EQ(Text(Output(Invoke(kQueries, "get", R"({"query":")" + a + R"("})"))),
            R"({"query":"query-1","view":"peldor","owner":"peldor","time_to_live":600,)"
            R"("instances":[{"counter":"disk.throughput.usage.VM","edition":1,"chandle":5,)"
            R"("resource_ids":{"vm":"*"}}]})");
  EXPECT_EQ(Text(Output(Invoke(kQueries, "list", "{}"))), R"(["query-1","query-2"])");
  EXPECT_EQ(hosts.Queries("host-1"), (std::vector<std::string>{"query-1", "query-2"}));

  // No instance is a host counter, so there is no snapshot for the host either, and the one that
  // remains is the addressed VM's.
  Value one = Output(Invoke(kQueries, "execute", R"({"query":"query-2"})"));
  ASSERT_EQ(one.Find("snapshots")->items().size(), 1u) << "only the VM of that uuid";
  EXPECT_THAT(Text(one), HasSubstr(uuid));

  // Call is used to see the whole envelope: a deletion answers with an explicit null output rather
  // than leaving the member out.
  Value deleted = Call(Invoke(kQueries, "delete", R"({"query":"query-1"})"));
  EXPECT_EQ(Text(deleted), R"({"jsonrpc":"2.0","id":"Peldor1.0","result":{"output":null}})");
  EXPECT_EQ(Refusal(Invoke(kQueries, "get", R"({"query":"query-1"})")),
            "NOT_FOUND com.tuvora.stats.queryNotFound");
  EXPECT_EQ(Refusal(Invoke(kQueries, "execute", R"({"query":"query-1"})")),
            "NOT_FOUND com.tuvora.stats.queryNotFound");
  // An id that is not of the form "query-<n>" is refused like an unknown query, not as bad input.
  EXPECT_EQ(Refusal(Invoke(kQueries, "delete", R"({"query":"nonsense"})")),
            "NOT_FOUND com.tuvora.stats.queryNotFound");
  EXPECT_EQ(Text(Output(Invoke(kQueries, "list", "{}"))), R"(["query-2"])");
}

// The life is 10 seconds and each execution starts it again. Used at 10 and at 20 seconds the
// query lives on, since a gap of exactly 10 is still allowed; at 31 seconds the gap is 11 and it
// is gone.
TEST_F(QbxHostTest, AQueryLivesItsTimeToLiveAfterItsLastUse) {
  Output(Invoke(kQueries, "create",
                CreateSpec({Instance("disk.throughput.usage.VM", 5, {{"vm", "*"}})}, 10)));
  std::string execute = Invoke(kQueries, "execute", R"({"query":"query-1"})");
  clock.Advance(10s);
  Output(execute);
  clock.Advance(10s);
  Output(execute);
  clock.Advance(11s);
  EXPECT_EQ(Refusal(execute), "NOT_FOUND com.tuvora.stats.queryNotFound");
  EXPECT_EQ(Text(Output(Invoke(kQueries, "list", "{}"))), "[]");
}

TEST_F(QbxHostTest, RefusesInstancesThatDoNotFitTheCatalogue) {
  // In order: an unknown counter, an edition the counter does not have, a VM counter without "vm",
  // a host counter with a key outside its empty schema, and a life of 0. The last instance is
  // valid, so only the life can be the cause of that refusal.
  struct Case {
    std::string instance;
    int ttl;
    std::string refusal;
  } cases[] = {
      {Instance("no.such.counter", 1, {}), 600,
       "INVALID_ARGUMENT com.tuvora.stats.invalidInstance"},
      {Instance("disk.throughput.usage.VM", 1, {{"vm", "*"}}, 2), 600,
       "INVALID_ARGUMENT com.tuvora.stats.invalidInstance"},
      {Instance("disk.throughput.usage.VM", 1, {}), 600,
       "INVALID_ARGUMENT com.tuvora.stats.invalidInstance"},
      {Instance("disk.throughput.usage.HOST", 1, {{"vm", "*"}}), 600,
       "INVALID_ARGUMENT com.tuvora.stats.invalidInstance"},
      {Instance("disk.throughput.usage.VM", 1, {{"vm", "*"}}), 0,
       "INVALID_ARGUMENT com.tuvora.stats.invalidTimeToLive"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Refusal(Invoke(kQueries, "create", CreateSpec({c.instance}, c.ttl))), c.refusal)
        << c.instance;
  }
  // A refused creation must leave no query behind.
  EXPECT_EQ(hosts.Queries("host-1"), std::vector<std::string>{});
}

// The first three calls fail on the member, the token and the scheme in turn, while the host still
// accepts any non-empty token. Then the host is limited to one token.
TEST_F(QbxHostTest, ACallNeedsATokenTheHostAccepts) {
  const std::string list = R"({"since":0})";
  const std::string token_context = "UNAUTHENTICATED com.tuvora.qbx.authentication.token_context";
  EXPECT_EQ(Refusal(Invoke(kCounters, "list", list, "")), token_context) << "no securityCtx";
  EXPECT_EQ(
      Refusal(Invoke(kCounters, "list", list,
                     R"({"schemeId":"com.tuvora.dwix.std.security.oauth","accessToken":""})")),
      token_context);
  EXPECT_EQ(
      Refusal(Invoke(
          kCounters, "list", list,
          R"({"schemeId":"com.tuvora.dwix.std.security.saml_bearer_token","accessToken":"t0k3n"})")),
      token_context);
  // From here on the default token of Invoke, which passed until now in other tests, is refused,
  // and only this exact text is accepted.
  hosts.SetToken("host-1", "lifecycle-ticket-host-1");
  EXPECT_EQ(Refusal(Invoke(kCounters, "list", list)), token_context) << "a refused token";
  Output(Invoke(
      kCounters, "list", list,
      R"({"schemeId":"com.tuvora.dwix.std.security.oauth","accessToken":"lifecycle-ticket-host-1"})"));
}

TEST_F(QbxHostTest, WhatIsNotARequestOfTheFormGetsAJsonRpcError) {
  const std::string since0 = R"({"since":0})";
  // Each case breaks one thing. The envelope is judged apart from the operation's input: a wrong
  // version or "method" member gives -32600, an untagged or mistyped payload -32602, and a service
  // asked at another path -32601.
  struct Case {
    std::string what;
    std::string body;
    std::string path;
    int code;
  } cases[] = {
      {"an untagged input",
       R"({"method":"invoke","params":{"input":{"since":0},"serviceId":")" +
           std::string(kCounters) +
           R"(","ctx":{"appCtx":{"opId":"x"}},"operationId":"list"},"id":"Peldor1.0","jsonrpc":"2.0"})",
       "/stats", -32602},
      {"a since that is text", Invoke(kCounters, "list", R"({"since":"0"})"), "/stats", -32602},
      {"a member too many", Invoke(kCounters, "list", R"({"since":0,"until":1})"), "/stats",
       -32602},
      {"an untagged spec", Invoke(kQueries, "create", R"({"spec":{"view":"peldor"}})"), "/stats",
       -32602},
      {"not JSON", "{\"method\":", "/stats", -32700},
      {"another version", Replaced(Invoke(kCounters, "list", since0), "\"2.0\"", "\"1.0\""),
       "/stats", -32600},
      {"another method", Replaced(Invoke(kCounters, "list", since0), "invoke", "call"), "/stats",
       -32600},
      {"an unknown service", Invoke("com.tuvora.nothing", "list", since0), "/stats", -32601},
      {"an unknown operation", Invoke(kCounters, "drop", since0), "/stats", -32601},
      {"the stats service at /api", Invoke(kCounters, "list", since0), "/api", -32601},
      {"another path", Invoke(kCounters, "list", since0), "/other", -32601},
  };
  for (const Case& c : cases) {
    // Call also checks for status 200, so even an unknown path has to answer with a JSON-RPC error
    // and not with an HTTP one.
    Value answer = Call(c.body, c.path);
    EXPECT_EQ(answer.Find("result"), nullptr) << c.what;
    const Value* error = answer.Find("error");
    ASSERT_NE(error, nullptr) << c.what << ": " << Text(answer);
    EXPECT_EQ(error->Find("code")->text(), std::to_string(c.code)) << c.what;
    EXPECT_FALSE(error->Find("message")->text().empty());
    // Text that is not JSON yields no id to send back, hence null. In the other cases the id could
    // be read and must be echoed.
    EXPECT_EQ(Text(*answer.Find("id")), c.code == -32700 ? "null" : "\"Peldor1.0\"") << c.what;
  }
}

TEST_F(QbxHostTest, ScriptedAnswersComeInOrderAndOnlyForTheirOperation) {
  const std::string list = Invoke(kCounters, "list", R"({"since":0})");
  // This answer is first in the queue but restricted to "execute". The list calls and the creation
  // below pass over it and take the first entry that fits them, so it stays until a query is
  // executed.
  hosts.Script("host-1", QbxAnswer::NotFound().For("execute"));
  hosts.Script("host-1", QbxAnswer::Status(503, "Service Unavailable"));
  hosts.Script("host-1", QbxAnswer::Status(500, "Kaputt", "oops"));
  hosts.Script("host-1", QbxAnswer::RpcError(7, "x"));
  // The body goes out exactly as given, without "jsonrpc" or "id", so the test reads it with Call;
  // Output would fail on its prefix.
  hosts.Script("host-1", QbxAnswer::Body(R"({"result":{"error":null}})"));
  hosts.Script("host-1", QbxAnswer::TokenContext());
  hosts.Script("host-1", QbxAnswer::Unauthorized());

  // Post is used for the two scripted statuses because Call accepts nothing but 200.
  auto [unavailable, err] = Post(list);
  ASSERT_FALSE(err);
  EXPECT_EQ(unavailable.status, 503);
  EXPECT_EQ(unavailable.status_text, "503 Service Unavailable");
  auto [kaputt, err2] = Post(list);
  ASSERT_FALSE(err2);
  EXPECT_EQ(kaputt.status_text, "500 Kaputt");
  EXPECT_EQ(kaputt.body, "oops");
  EXPECT_EQ(Text(Call(list)),
            R"({"jsonrpc":"2.0","id":"Peldor1.0","error":{"code":7,"message":"x"}})");
  EXPECT_EQ(Text(Call(list)), R"({"result":{"error":null}})");
  EXPECT_EQ(Refusal(list), "UNAUTHENTICATED com.tuvora.qbx.authentication.token_context");
  EXPECT_EQ(Refusal(list), "UNAUTHORIZED com.tuvora.qbx.authorization.not_authorized");
  // The answers without a restriction are used up, so the host answers for itself again.
  Output(list);
  CreateQuery({Instance("disk.throughput.usage.VM", 5, {{"vm", "*"}})});
  EXPECT_EQ(Refusal(Invoke(kQueries, "execute", R"({"query":"query-1"})")),
            "NOT_FOUND com.tuvora.stats.queryNotFound")
      << "the answer kept for execute";
  // A scripted answer serves one request only, and the query it denied was there all along.
  Output(Invoke(kQueries, "execute", R"({"query":"query-1"})"));

  hosts.Script("host-1", QbxAnswer::AlreadyExists());
  hosts.ClearScripts("host-1");
  Output(list);
}

TEST_F(QbxHostTest, ACutBodyBreaksOffAfterItsHeader) {
  const std::string list = Invoke(kCounters, "list", R"({"since":0})");
  // Taken before any script is queued, as the measure for the cut bodies. The catalogue does not
  // change, so later answers would be the same text.
  const std::string whole = Post(list).value.body;
  for (std::optional<std::size_t> cut :
       {std::optional<std::size_t>(), std::optional<std::size_t>(0)}) {
    hosts.Script("host-1", QbxAnswer::CutBody(cut));
    base::http::ClientRequest request;
    request.method = "POST";
    request.url = hosts.StatsUrl("host-1");
    request.body = list;
    // Stream hands over the header first and then the pieces as they come, so the test can count
    // what arrived before the connection closed.
    auto [streamed, err] = client->Stream(kCtx, std::move(request));
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(streamed.status, 200);
    std::string body;
    for (auto piece = streamed.body.Recv(kCtx); piece.ok(); piece = streamed.body.Recv(kCtx)) {
      body += *piece.item;
    }
    // The body's channel just ends. Whether the transfer was complete is told here, where a set
    // error means it broke off.
    auto end = streamed.end.Recv(kCtx);
    ASSERT_TRUE(end.ok());
    EXPECT_TRUE(*end.item) << "the transfer ends in an error";
    EXPECT_EQ(body, whole.substr(0, cut.value_or(whole.size() / 2)));
  }
  EXPECT_EQ(Post(list).value.body, whole) << "the next request gets the whole answer";
}

TEST_F(QbxHostTest, StallsAndDelaysHoldTheAnswerBack) {
  const std::string list = Invoke(kCounters, "list", R"({"since":0})");
  hosts.Script("host-1", QbxAnswer::Stall());
  // std::launch::async gives the call a thread of its own. A deferred call would run only at get,
  // and the stall awaited below would never begin.
  auto stalled = std::async(std::launch::async, [&] { return Post(list); });
  // Waits in real time, at most about 30 seconds, until the request has reached the host and taken
  // the stall. Only then is the next request sure not to take it.
  for (int i = 0; i < 3000 && hosts.Stalled("host-1") == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(hosts.Stalled("host-1"), 1);
  Output(list);  // other requests are answered meanwhile
  EXPECT_EQ(stalled.wait_for(0s), std::future_status::timeout);
  hosts.Release("host-1");
  auto [answer, err] = stalled.get();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_THAT(answer.body, HasSubstr("\"last_updated\":1"));

  hosts.Script("host-1", QbxAnswer::Delay(5s));
  auto delayed = std::async(std::launch::async, [&] { return Post(list); });
  // Waits until the host has set its alarm. If the clock advanced earlier, the delay would be
  // counted from the later time and the answer would never come.
  clock.BlockUntilPending(1);
  EXPECT_EQ(delayed.wait_for(0s), std::future_status::timeout);
  clock.Advance(5s);
  auto [late, late_err] = delayed.get();
  ASSERT_FALSE(late_err) << late_err.Text();
  EXPECT_THAT(late.body, HasSubstr("\"last_updated\":1"));
}

// Every host of this estate is slow.
class QbxSlowHostTest : public QbxHostTest {
 protected:
  // Runs after the base constructor but before SetUp serves the estate, which is when the hosts
  // take these values over.
  QbxSlowHostTest() {
    estate.slow_every = 1;
    estate.slow_delay = 40s;
  }
};

TEST_F(QbxSlowHostTest, ASlowHostAnswersEachExecutionAfterItsDelayAndTheRestAtOnce) {
  CreateQuery({Instance("disk.throughput.usage.VM", 71, {{"vm", "*"}})});
  // Alarms may already be pending, so the wait below is for one more than this count and not for a
  // fixed number.
  const std::size_t pending = clock.PendingAlarms();
  const std::string execute = Invoke(kQueries, "execute", R"({"query":"query-1"})");
  auto delayed = std::async(std::launch::async, [&] { return Post(execute); });
  clock.BlockUntilPending(pending + 1);
  Output(Invoke(kCounters, "list", R"({"since":0})"));  // answered meanwhile
  EXPECT_EQ(delayed.wait_for(0s), std::future_status::timeout);
  // 39 of the 40 seconds have passed. The short real wait that follows gives an answer sent too
  // early time to arrive.
  clock.Advance(39s);
  EXPECT_EQ(delayed.wait_for(100ms), std::future_status::timeout);
  // This completes the 40 seconds. The query, created with a life of 600, is still live.
  clock.Advance(1s);
  auto [answer, err] = delayed.get();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_THAT(answer.body, HasSubstr(R"("query":"query-1")"));
}

TEST_F(QbxHostTest, AStallAfterTheHeaderEndsWhenTheClientGivesUp) {
  const std::string list = Invoke(kCounters, "list", R"({"since":0})");
  hosts.Script("host-1", QbxAnswer::Stall(/*after_header=*/true));
  // A context of its own lets the test abandon this one request without closing the client.
  auto [ctx, cancel] = base::WithCancel(kCtx);
  base::http::ClientRequest request;
  request.method = "POST";
  request.url = hosts.StatsUrl("host-1");
  request.body = list;
  auto [streamed, err] = client->Stream(ctx, std::move(request));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(streamed.status, 200) << "the header came before the stall";
  // Checked without waiting, so the host must count the stall by the time the client has seen the
  // header.
  EXPECT_EQ(hosts.Stalled("host-1"), 1);
  // Release is never called: the client's leaving alone must end the stall. The host notices it a
  // little later, hence the polling.
  cancel();
  for (int i = 0; i < 3000 && hosts.Stalled("host-1") > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(hosts.Stalled("host-1"), 0) << "the host lets go of a request whose client left";
}

TEST_F(QbxHostTest, RecordsRequestsAndThePeaksOfConnectionsAndRequests) {
  const std::string list = Invoke(kCounters, "list", R"({"since":0})");
  // One stall per call keeps all three unanswered at the same time, which forces three connections
  // and makes both peaks exactly 3.
  for (int i = 0; i < 3; ++i) hosts.Script("host-1", QbxAnswer::Stall());
  std::vector<std::future<base::Result<base::http::ClientResponse>>> calls;
  for (int i = 0; i < 3; ++i) {
    calls.push_back(std::async(std::launch::async, [&] { return Post(list); }));
  }
  for (int i = 0; i < 3000 && hosts.Stalled("host-1") < 3; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(hosts.Stalled("host-1"), 3);
  EXPECT_EQ(hosts.OpenConnections("host-1"), 3);
  hosts.Release("host-1");
  // get waits for each answer, so all three calls are over before the fourth is sent and the peaks
  // cannot rise to 4.
  for (auto& c : calls) EXPECT_FALSE(c.get().err);
  Output(list);
  EXPECT_EQ(hosts.PeakConnections("host-1"), 3);
  EXPECT_EQ(hosts.PeakRequests("host-1"), 3);

  std::vector<QbxRequest> requests = hosts.Requests("host-1");
  // Three stalled calls and the one after them: a scripted request is recorded like any other.
  ASSERT_EQ(requests.size(), 4u);
  for (const QbxRequest& r : requests) {
    EXPECT_EQ(r.host, "host-1");
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/stats");
    EXPECT_EQ(r.header.Get("Content-Type"), "application/json");
    EXPECT_EQ(r.body, list);
  }
  hosts.ClearRequests();
  EXPECT_TRUE(hosts.Requests().empty());
}

TEST_F(QbxHostTest, KeepsClientProfiles) {
  // The issuer alias is always null here, so two of these profiles collide only when both group
  // and domain are the same.
  auto create = [](std::string group, std::string domain) {
    return Invoke(
        kProfiles, "create",
        R"({"spec":)" +
            Tagged(
                "com.tuvora.qbx.authentication.client_profiles.create_spec",
                R"({"external_group_name":{"OPTIONAL":")" + group + R"("},"grants":[)" +
                    Tagged(
                        "com.tuvora.qbx.authentication.client_profiles.access_grant",
                        R"({"resource_type":"ENTITLEMENT","entitlement":{"OPTIONAL":"OBSERVABILITY"}})") +
                    R"(],"domain":{"OPTIONAL":")" + domain +
                    R"("},"issuer_alias":{"OPTIONAL":null}})") +
            "}");
  };
  EXPECT_EQ(Text(Output(create("PeldorGroup", "example.org"), "/api")), "\"profile-1\"");
  EXPECT_EQ(Refusal(create("PeldorGroup", "example.org"), "/api"),
            "ALREADY_EXISTS com.tuvora.qbx.authentication.client_profiles.already_exists");
  // Another group makes it a different profile. It gets number 2, so the refused creation before
  // it used up no number.
  EXPECT_EQ(Text(Output(create("OtherGroup", "example.org"), "/api")), "\"profile-2\"");

  auto filter = [](std::string content) {
    return Invoke(kProfiles, "list", R"({"filter":{"OPTIONAL":)" + content + "}}");
  };
  EXPECT_EQ(
      Text(Output(filter("null"), "/api")),
      R"([{"client_profile":"profile-1","grants":[{"resource_type":"ENTITLEMENT","entitlement":"OBSERVABILITY"}]},)"
      R"({"client_profile":"profile-2","grants":[{"resource_type":"ENTITLEMENT","entitlement":"OBSERVABILITY"}]}])");
  // Both profiles have the same domain, and the filter's null members restrict nothing, so the
  // group name alone selects the second.
  EXPECT_EQ(
      Text(Output(
          filter(Tagged(
              "com.tuvora.qbx.authentication.client_profiles.filter_spec",
              R"({"external_group_name":{"OPTIONAL":"OtherGroup"},"domain":{"OPTIONAL":null},"issuer_alias":{"OPTIONAL":null}})")),
          "/api")),
      R"([{"client_profile":"profile-2","grants":[{"resource_type":"ENTITLEMENT","entitlement":"OBSERVABILITY"}]}])");

  auto update = [](std::string profile, std::string grants) {
    return Invoke(kProfiles, "update",
                  R"({"profile":")" + profile + R"(","spec":)" +
                      Tagged("com.tuvora.qbx.authentication.client_profiles.update_spec",
                             R"({"grants":{"OPTIONAL":)" + grants + "}}") +
                      "}");
  };
  EXPECT_EQ(Text(*Call(update("profile-2", "null"), "/api").Find("result")), R"({"output":null})");
  // Profiles are kept in creation order, so index 1 is "profile-2".
  EXPECT_TRUE(hosts.ClientProfiles("host-1")[1].grants.empty());
  EXPECT_EQ(Refusal(update("profile-9", "null"), "/api"),
            "NOT_FOUND com.tuvora.qbx.authentication.client_profiles.not_found");

  // Added directly and not over the wire, yet the profile takes its number from the same sequence
  // as the created ones.
  std::string added = hosts.AddClientProfile("host-1", {.domain = "corp"});
  EXPECT_EQ(added, "profile-3");
  EXPECT_EQ(hosts.ClientProfiles("host-1").size(), 3u);
}

// The hosts share a port and differ only in their loopback address, so the certificate must fit
// the address and each request must reach the listener of that address.
TEST(QbxHostsTest, HostsOnAddressesShareOnePortEachWithItsOwnCertificate) {
  TestCa ca;
  // No clock is given, so these hosts run on the system clock. `ca` is declared first because it
  // must outlive them.
  QbxHosts hosts({.ca = &ca});
  QbxEstate estate({.hosts = 3, .host_counters = 1, .vm_counters = 1, .vms = 1, .seed = 7});
  ASSERT_FALSE(estate.ServeOn(hosts, {.by_address = true}));
  auto client = ClientTrusting(ca);
  std::vector<std::string> addresses;
  for (const QbxEstateHost& host : estate.hosts()) {
    addresses.push_back(host.address);
    EXPECT_EQ(host.port, estate.hosts()[0].port);
    base::http::ClientRequest request;
    request.method = "POST";
    request.url = hosts.StatsUrl(host.id);
    request.body = Invoke(kCounters, "list", R"({"since":0})");
    auto [res, err] = client->Do(kCtx, std::move(request));
    ASSERT_FALSE(err) << err.Text();
    EXPECT_THAT(res.body, HasSubstr("\"last_updated\":1"));
    // Each host must have seen exactly its own request, which would fail if one listener took the
    // connections meant for another.
    EXPECT_EQ(hosts.Requests(host.id).size(), 1u) << "the request reached " << host.id;
  }
  EXPECT_THAT(addresses, ElementsAre("127.0.0.2", "127.0.0.3", "127.0.0.4"));
}

}  // namespace
}  // namespace peldor::testing
