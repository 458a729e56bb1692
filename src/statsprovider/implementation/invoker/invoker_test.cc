// The invoker against simulated QBX hosts on loopback.
#include "statsprovider/implementation/invoker/invoker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/http/client/client.h"
#include "base/json/parse.h"
#include "base/json/write.h"
#include "introspect/telemetry.h"
#include "plogger/log_capture.h"
#include "statsprovider/execute_result.h"
#include "statsprovider/implementation/invoker/logger.h"
#include "statsprovider/implementation/invoker/reqresphandlers/logger.h"
#include "statsprovider/list_result.h"
#include "statsprovider/query.h"
#include "testing/metric_values.h"
#include "testing/qbx_host.h"
#include "testing/silent_listener.h"

namespace peldor::statsprovider::implementation::invoker {
namespace {

using namespace std::chrono_literals;
using testing::QbxAnswer;

constexpr const char* kQueries = "com.tuvora.stats.provider.queries";
constexpr const char* kCounters = "com.tuvora.stats.provider.counters";
// The logging test searches all captured text for this value, so it must not occur in anything
// that is logged on purpose.
constexpr const char* kToken = "t0k3n-never-logged";

// The order is tied to the index constants kNon2xx to kApiCount below. The first three counters
// are the invoker's own; the last two are not registered by it and move while the answer is
// processed.
const char* const kCounterNames[] = {
    "statsprovider.httpinvoker.non-2xx-HTTP-response-error-count",
    "statsprovider.httpinvoker.could-not-connect-to-service-error-count",
    "statsprovider.httpinvoker.request-timedout-error-count",
    "statsprovider.dwix.json-decoding-error-count",
    "statsprovider.dwix.API-error-count",
};

// Gives the values in the order of kCounterNames. Counters are shared by name across invokers and
// so keep their counts from one test to the next; compare two readings, not absolute values.
std::vector<double> CounterValues() {
  std::vector<double> values;
  for (const char* name : kCounterNames) {
    values.push_back(peldor::testing::MetricValue(introspect::RegistryName(name)));
  }
  return values;
}

// Waits (generously) until `done` holds.
bool WaitFor(const std::function<bool()>& done) {
  // Polls every 2 ms for up to 30 s, so a quick condition costs little and a slow machine still
  // passes.
  for (auto deadline = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(2ms)) {
    if (done()) return true;
  }
  // One last look, in case the condition came true during the final sleep.
  return done();
}

// Describes a host with one host-level and one VM-level counter and two VMs. Later tests rely on
// these numbers: listing the counters gives 2 entries, and a query over all VMs gives 2 snapshots.
testing::QbxHostSpec Host(std::string id) {
  testing::QbxHostSpec spec;
  spec.id = std::move(id);
  spec.catalogue = testing::QbxCatalogue::Of(
      {{"cpu.usage.HOST", "cpu.usage", testing::QbxLevel::kHost, 1, "PERCENT", 1},
       {"cpu.usage.VM", "cpu.usage", testing::QbxLevel::kVm, 2, "PERCENT", 2}});
  spec.vms = {{"vm-1", "uuid-1"}, {"vm-2", "uuid-2"}};
  return spec;
}

// Gives each test two fresh simulated hosts and one invoker. The members are public because the
// calls in the error table are lambdas that take the fixture as an argument.
class InvokerTest : public ::testing::Test {
 public:
  // A fatal failure here keeps the test body from running, so no test starts with a host absent.
  void SetUp() override {
    ASSERT_FALSE(hosts_.Add(Host("host-1")).err);
    ASSERT_FALSE(hosts_.Add(Host("host-2")).err);
  }

  // Sends through the shared invoker with the test token. The context and the host come last so
  // that most tests can leave them at a background context and "host-1".
  base::Error Call(std::string_view service, std::string_view operation, const Input& input,
                   const base::reflect::Any& output,
                   const base::Context& ctx = base::Context::Background(),
                   std::string_view host = "host-1") {
    return invoker_->Invoke(ctx, security_, hosts_.StatsUrl(host), service, operation, input,
                            output);
  }

  // The "*" asks for all VMs, which on these hosts means two. The handle 17 is an arbitrary choice
  // of the caller that should come back with the values, and 600 becomes time_to_live in the
  // request.
  CreateSpec VmQuery() const {
    return {600, {{"cpu.usage.VM", 2, 17, {{"@self", "host-1"}, {"vm", "*"}}}}};
  }

  testing::QbxHosts hosts_;
  std::shared_ptr<base::http::Client> client_ = base::http::NewClient({});
  // Built from client_, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  std::shared_ptr<Invoker> invoker_ = NewHttpDwixInvoker(client_, true);
  DwixSecurityContext security_{"com.tuvora.dwix.std.security.oauth", kToken};
};

// Keeps the order of the members, so comparing the result with a list checks the order of the keys
// as well as their names.
std::vector<std::string> Keys(const base::json::Value& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.members()) keys.push_back(key);
  return keys;
}

// Pins the request as the host receives it: method, path, headers, and the body down to the order
// of its keys. A change to any of the request creators that alters the wire form should fail here.
TEST_F(InvokerTest, CreatePostsOneInvokeRequestInTheHostsForm) {
  CreateResult created;
  base::Error err = Call(kQueries, "create", VmQuery(), OutputOf(created));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(created.Query, QueryID("query-1"));

  const std::vector<testing::QbxRequest> requests = hosts_.Requests("host-1");
  ASSERT_EQ(requests.size(), 1u);
  const testing::QbxRequest& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/stats");
  EXPECT_EQ(request.header.Values("Content-Type"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(request.header.Values("Accept"),
            std::vector<std::string>{"application/vnd.tuvora.dwix.cleanjson"});

  auto [body, parseErr] = base::json::Parse(request.body);
  ASSERT_FALSE(parseErr) << parseErr.Text();
  EXPECT_EQ(Keys(body), (std::vector<std::string>{"method", "params", "id", "jsonrpc"}));
  EXPECT_EQ(base::json::Write(*body.Find("method")), R"("invoke")");
  EXPECT_EQ(base::json::Write(*body.Find("id")), R"("Peldor1.0")");
  EXPECT_EQ(base::json::Write(*body.Find("jsonrpc")), R"("2.0")");
  const base::json::Value& params = *body.Find("params");
  EXPECT_EQ(Keys(params), (std::vector<std::string>{"input", "serviceId", "ctx", "operationId"}));
  // Each record is wrapped in "STRUCTURE" under its full name, and the resource map becomes a list
  // of "map-entry" records. The "view" member is not set by VmQuery; the encoding adds it.
  EXPECT_EQ(base::json::Write(*params.Find("input")),
            R"({"STRUCTURE":{"operation-input":{"spec":{"STRUCTURE":{)"
            R"("com.tuvora.stats.provider.queries.create_spec":{"view":"peldor",)"
            R"("time_to_live":600,"instances":[{"STRUCTURE":{)"
            R"("com.tuvora.stats.provider.queries.stat_instance":{"counter":"cpu.usage.VM",)"
            R"("edition":2,"chandle":17,"resource_ids":[)"
            R"({"STRUCTURE":{"map-entry":{"key":"@self","value":"host-1"}}},)"
            R"({"STRUCTURE":{"map-entry":{"key":"vm","value":"*"}}}]}}}]}}}}}})");
  EXPECT_EQ(base::json::Write(*params.Find("serviceId")), R"("com.tuvora.stats.provider.queries")");
  EXPECT_EQ(base::json::Write(*params.Find("operationId")), R"("create")");
  const base::json::Value& ctx = *params.Find("ctx");
  EXPECT_EQ(Keys(ctx), (std::vector<std::string>{"appCtx", "securityCtx"}));
  EXPECT_EQ(base::json::Write(*ctx.Find("securityCtx")),
            R"({"schemeId":"com.tuvora.dwix.std.security.oauth","accessToken":")" +
                std::string(kToken) + R"("})");
  const base::json::Value* opId = ctx.Find("appCtx")->Find("opId");
  ASSERT_NE(opId, nullptr);
  // The id is made of the prefix, the service, the operation and a UTC time. The fraction is
  // optional and may not end in zero: "10:00:00" and "10:00:00.25" match, "10:00:00.250" does not.
  EXPECT_TRUE(
      std::regex_match(std::string(opId->text()),
                       std::regex(R"(^Peldor-com\.tuvora\.stats\.provider\.queries-create-)"
                                  R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d*[1-9])? \+0000 UTC$)")))
      << opId->text();
}

// Both answers are asked of the same client, so the result can only come from the flag given to
// the factory.
TEST_F(InvokerTest, IsNetworkLayerPooledAnswersItsFlag) {
  for (bool pooled : {true, false}) {
    auto [answer, err] = NewHttpDwixInvoker(client_, pooled)->IsNetworkLayerPooled();
    EXPECT_FALSE(err);
    EXPECT_EQ(answer, pooled);
  }
}

// What a call of the table gives.
enum class Outcome { kSuccess, kSystemic, kApi, kForeign };

// One row of the failure table. A row scripts an answer for the host, brings its own call, or
// leaves the host alone and does the setup inside that call.
struct ErrorCase {
  const char* name;
  std::optional<QbxAnswer> answer;
  Outcome outcome;
  // Compared for systemic outcomes only. An empty errMsg means that the text is not fixed, and the
  // test then asks only that there is some text.
  std::string errorCode = {};
  std::string errMsg = {};
  // The counter that moves by one (an index of kCounterNames), none when none moves.
  std::optional<int> counter = std::nullopt;
  // Makes the call instead of the default list of queries on host-1.
  std::function<base::Error(InvokerTest&)> call = nullptr;
};

// Positions in kCounterNames; change both together.
constexpr int kNon2xx = 0, kConnect = 1, kTimedOut = 2, kDecoding = 3, kApiCount = 4;

// Puts a result into a JSON-RPC envelope with the same id that the invoker sends.
std::string Answer(std::string_view result) {
  return R"({"jsonrpc":"2.0","id":"Peldor1.0","result":)" + std::string(result) + "}";
}

// Runs each row against the same invoker and checks the kind of error, its contents and the
// movement of all five counters. The rows also mark boundaries: 203 succeeds while 206 fails even
// with a valid body, and an error member with code 0, null, or a numeric type without messages
// leaves the result usable.
TEST_F(InvokerTest, EachFailureHasItsErrorAndCounter) {
  // Makes a call that is cancelled while the host is holding it. With false the host holds back
  // the whole answer, with true only the body, aiming at the context check after the send and the
  // one after the body is read.
  auto cancelledWhileStalled = [](bool afterHeader) {
    return [afterHeader](InvokerTest& t) {
      t.hosts_.Script("host-1", QbxAnswer::Stall(afterHeader));
      auto [ctx, cancel] = base::WithCancel(base::Context::Background());
      // Cancelling from a second thread is needed because Call blocks. Waiting until the host
      // reports a stalled request makes sure that the exchange has begun; an earlier cancel would
      // only repeat the row for a context cancelled before the call.
      std::jthread canceller([&] {
        if (WaitFor([&] { return t.hosts_.Stalled("host-1") > 0; })) cancel();
      });
      std::vector<QueryID> out;
      base::Error err = t.Call(kQueries, "list", reqresphandlers::EmptyInput{}, OutputOf(out), ctx);
      // The thread uses the context's cancel function and the fixture by reference, so it is
      // joined before they go out of use. Only then is the host let go of the request it holds.
      canceller.join();
      t.hosts_.Release("host-1");
      return err;
    };
  };
  const ErrorCase cases[] = {
      {"503", QbxAnswer::Status(503, "Service Unavailable"), Outcome::kSystemic,
       "ServiceNotAvailable", "503:503 Service Unavailable", kNon2xx},
      {"500 with its own reason", QbxAnswer::Status(500, "Kaputt"), Outcome::kSystemic,
       "ServiceNotAvailable", "500:500 Kaputt", kNon2xx},
      {"206", QbxAnswer::Status(206, "Partial Content", Answer(R"({"output":[]})")),
       Outcome::kSystemic, "ServiceNotAvailable", "206:206 Partial Content", kNon2xx},
      {"203 with a valid body",
       QbxAnswer::Status(203, "Non-Authoritative Information", Answer(R"({"output":["q"]})")),
       Outcome::kSuccess},
      {"closed port", std::nullopt, Outcome::kSystemic, "Http Transport layer error", "", kConnect,
       [](InvokerTest& t) {
         int port = 0;
         {
           // The listener is there only to obtain a port number. It is gone at the end of the
           // block, so the call that follows finds nothing listening there.
           testing::SilentListener gone;
           port = gone.port();
         }
         std::vector<QueryID> out;
         return t.invoker_->Invoke(base::Context::Background(), t.security_,
                                   "http://127.0.0.1:" + std::to_string(port) + "/stats", kQueries,
                                   "list", reqresphandlers::EmptyInput{}, OutputOf(out));
       }},
      {"context cancelled before the call", std::nullopt, Outcome::kSystemic,
       "TimeOut/Cancelled Context", "context canceled", kTimedOut,
       [](InvokerTest& t) {
         auto [ctx, cancel] = base::WithCancel(base::Context::Background());
         cancel();
         std::vector<QueryID> out;
         return t.Call(kQueries, "list", reqresphandlers::EmptyInput{}, OutputOf(out), ctx);
       }},
      {"context ended while the answer is held back", std::nullopt, Outcome::kSystemic,
       "TimeOut/Cancelled Context", "context canceled", kTimedOut, cancelledWhileStalled(false)},
      {"context ended while the body is held back", std::nullopt, Outcome::kSystemic,
       "TimeOut/Cancelled Context", "context canceled", kTimedOut, cancelledWhileStalled(true)},
      {"JSON-RPC error", QbxAnswer::RpcError(7, "x"), Outcome::kSystemic, "OtherError",
       "JrpcError - 7 - x"},
      {"JSON-RPC error with code 0",
       QbxAnswer::Body(R"({"jsonrpc":"2.0","id":"Peldor1.0","error":{"code":0,"message":"x"},)"
                       R"("result":{"output":["q"]}})"),
       Outcome::kSuccess},
      {"dwix error", QbxAnswer::ApiError("NOT_FOUND", "com.tuvora.stats.queryNotFound", "gone"),
       Outcome::kApi, "", "", kApiCount},
      {"dwix error typed by a number without messages",
       QbxAnswer::Body(Answer(R"({"output":["q"],"error":{"error_type":5,"messages":[]}})")),
       Outcome::kSuccess},
      {"dwix error null", QbxAnswer::Body(Answer(R"({"output":["q"],"error":null})")),
       Outcome::kSuccess},
      {"body not JSON", QbxAnswer::Body("<html>busy</html>"), Outcome::kForeign, "", "", kDecoding},
      {"body broken off", QbxAnswer::CutBody(10), Outcome::kForeign, "", "", kDecoding},
      {"body longer than the limit",
       QbxAnswer::Body(Answer(R"({"output":[")" + std::string(4096, 'q') + R"("]})")),
       Outcome::kForeign, "", "", kDecoding,
       [](InvokerTest& t) {
         // The fixture's invoker has the default limit of 64 MiB, so this row makes its own with
         // 1024 bytes. The scripted body holds a string of 4096 characters and is sure to exceed
         // it.
         auto small = NewHttpDwixInvoker(t.client_, true, {.maxResponseBytes = 1024});
         std::vector<QueryID> out;
         return small->Invoke(base::Context::Background(), t.security_, t.hosts_.StatsUrl("host-1"),
                              kQueries, "list", reqresphandlers::EmptyInput{}, OutputOf(out));
       }},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripted before the first counter reading, so that the two readings enclose just the call.
    if (c.answer) hosts_.Script("host-1", *c.answer);
    const std::vector<double> before = CounterValues();
    base::Error err;
    if (c.call) {
      err = c.call(*this);
    } else {
      std::vector<QueryID> out;
      err = Call(kQueries, "list", reqresphandlers::EmptyInput{}, OutputOf(out));
    }
    const std::vector<double> after = CounterValues();
    for (size_t i = 0; i < after.size(); ++i) {
      // An empty optional equals no index, so a row without a counter expects all five differences
      // to be 0. With kConnect, index 1 must move by 1 and the other four by 0.
      EXPECT_EQ(after[i] - before[i], c.counter == static_cast<int>(i) ? 1 : 0) << kCounterNames[i];
    }
    // Null when the error is of another type, which is how foreign errors are told from the
    // provider's own.
    const StatsProviderError* spErr = err.As<StatsProviderError>();
    switch (c.outcome) {
      case Outcome::kSuccess:
        EXPECT_FALSE(err) << err.Text();
        break;
      case Outcome::kSystemic:
        // A fatal check, as the lines after it read through the pointer. It ends the whole table,
        // so later rows are not run.
        ASSERT_NE(spErr, nullptr) << err.Text();
        EXPECT_EQ(spErr->ErrorCode, c.errorCode);
        // The closed port row leaves the text open, since it comes from the client's transport
        // error.
        if (!c.errMsg.empty()) {
          EXPECT_EQ(spErr->ErrMsg, c.errMsg);
        }
        EXPECT_FALSE(spErr->ErrMsg.empty());
        EXPECT_TRUE(spErr->OpID.empty());
        EXPECT_TRUE(spErr->Messages.empty());
        break;
      case Outcome::kApi:
        ASSERT_NE(spErr, nullptr) << err.Text();
        // A dwix error is known by its type and messages and has no error code, the reverse of the
        // systemic case above.
        EXPECT_TRUE(spErr->ErrorCode.empty());
        EXPECT_EQ(spErr->ErrorType, "NOT_FOUND");
        ASSERT_EQ(spErr->Messages.size(), 1u);
        EXPECT_EQ(spErr->Messages[0].ID, "com.tuvora.stats.queryNotFound");
        EXPECT_EQ(spErr->Messages[0].Message_, "gone");
        break;
      case Outcome::kForeign:
        // Decoding and reading errors are passed on as they are, not wrapped in a
        // StatsProviderError.
        EXPECT_TRUE(err);
        EXPECT_EQ(spErr, nullptr) << err.Text();
        break;
    }
    // Drops anything still scripted, so that one row's answer cannot reach the next row.
    hosts_.ClearScripts("host-1");
  }
}

// The scripted answer has members the records do not know at several depths, such as "new_member",
// "later" and "extra". They must not fail the decoding or disturb the fields beside them.
TEST_F(InvokerTest, ExecuteAnswerKeepsItsOffsetAndIgnoresUnknownKeys) {
  hosts_.Script("host-1",
                QbxAnswer::Body(Answer(
                    R"({"output":{"query":"query-1","timestamp":"2026-12-13T18:37:29.5-05:30",)"
                    R"("snapshots":[{"resource_ids":[],"values":[{"value":4.25,"cid":"c"}],)"
                    R"("new_member":true}],"messages":[],"later":{"x":[1]}},"extra":1})")));
  ExecuteResult out;
  base::Error err = Call(kQueries, "execute", QueryID("query-1"), OutputOf(out));
  ASSERT_FALSE(err) << err.Text();
  // The time keeps the zone it was sent with: -05:30 is -(18000 + 1800) = -19800 seconds.
  // Formatting it again gives the original text, not a time converted to UTC.
  EXPECT_EQ(out.Timestamp.offset_seconds, -(5 * 3600 + 30 * 60));
  EXPECT_EQ(base::gofmt::FormatRFC3339Nano(out.Timestamp).value, "2026-12-13T18:37:29.5-05:30");
  ASSERT_EQ(out.Snapshots.size(), 1u);
  ASSERT_EQ(out.Snapshots[0].Values.size(), 1u);
  // The sample in the answer carries no chandle, so the field stays 0.
  EXPECT_EQ(out.Snapshots[0].Values[0].Chandle, 0);
  EXPECT_EQ(out.Snapshots[0].Values[0].Value, 4.25);
}

// Uses the simulated host's own answers where other tests script them, and follows a query through
// its life: create, execute by the id that create returned, delete.
TEST_F(InvokerTest, TheHostsOwnAnswersDecode) {
  ListResult listed;
  ASSERT_FALSE(Call(kCounters, "list", std::int64_t{0}, OutputOf(listed)));
  EXPECT_EQ(listed.Registered.size(), 2u);

  CreateResult created;
  ASSERT_FALSE(Call(kQueries, "create", VmQuery(), OutputOf(created)));
  ExecuteResult executed;
  ASSERT_FALSE(Call(kQueries, "execute", created.Query, OutputOf(executed)));
  ASSERT_EQ(executed.Snapshots.size(), 2u);  // one per VM
  // The handle chosen in VmQuery, which lets a caller match a value to the counter it asked for.
  EXPECT_EQ(executed.Snapshots[0].Values.at(0).Chandle, 17);

  // "delete" answers a null output, and an answer may have none at all.
  EXPECT_FALSE(Call(kQueries, "delete", created.Query, {}));
  // Here the result has no output member at all, in contrast to the null output of the delete
  // above. The call must still succeed, even though a record was given to receive the output.
  hosts_.Script("host-1", QbxAnswer::Body(Answer("{}")));
  CreateResult untouched;
  EXPECT_FALSE(Call(kQueries, "delete", QueryID("query-1"), OutputOf(untouched)));
  // Shows that the first delete reached the host and removed the query.
  EXPECT_TRUE(hosts_.Queries("host-1").empty());
}

// Makes one successful call and two failing ones, so that the request, latency, decoding and
// status records are all written, then searches them for the token.
TEST_F(InvokerTest, NoRecordHoldsTheAccessToken) {
  // Both captures have to exist before the first call. Two are needed because the invoker and the
  // request and response handlers log through separate sets of loggers.
  plogger::LogCapture invokerLog(Loggers());
  plogger::LogCapture handlersLog(reqresphandlers::Loggers());
  CreateResult created;
  ASSERT_FALSE(Call(kQueries, "create", VmQuery(), OutputOf(created)));
  hosts_.Script("host-1", QbxAnswer::Body("not json"));
  std::ignore = Call(kQueries, "get", created.Query, {});  // fails: logs the decoding error
  hosts_.Script("host-1", QbxAnswer::Status(503, "Service Unavailable"));
  std::ignore = Call(kQueries, "get", created.Query, {});  // fails: logs the status
  const std::string logged = invokerLog.Text() + handlersLog.Text();
  // The searches for expected text come first for a reason: they prove that the capture worked and
  // debug records were on. Without them, an empty log would pass the token check.
  EXPECT_NE(logged.find("StatsProvider request"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Latency for the query executed at the provider"), std::string::npos);
  EXPECT_NE(logged.find("Error decoding response"), std::string::npos);
  EXPECT_NE(logged.find("Got non-2xx status code in http response"), std::string::npos);
  EXPECT_NE(logged.find("cpu.usage.VM"), std::string::npos) << "the input is logged";
  EXPECT_EQ(logged.find(kToken), std::string::npos) << logged;
}

// Calls one invoker from 16 threads, 20 times each, for 320 calls spread evenly over two hosts.
// State kept between calls could show up here as an error or a wrong answer.
TEST_F(InvokerTest, OneInvokerServesManyThreadsAndHosts) {
  CreateResult onHost1, onHost2;
  ASSERT_FALSE(Call(kQueries, "create", VmQuery(), OutputOf(onHost1)));
  CreateSpec second = VmQuery();
  // The resource has to name the host that the query is created on.
  second.CounterInstances[0].ResourceIds["@self"] = "host-2";
  ASSERT_FALSE(
      Call(kQueries, "create", second, OutputOf(onHost2), base::Context::Background(), "host-2"));
  // The threads only count their failures, and the single check is made after they have finished.
  std::atomic<int> failures{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 16; ++t) {
      // The index is captured by value because the loop goes on changing it while the threads run.
      // The query ids are captured by reference and only read.
      threads.emplace_back([&, t] {
        const bool first = t % 2 == 0;
        for (int i = 0; i < 20; ++i) {
          ExecuteResult out;
          base::Error err =
              Call(kQueries, "execute", first ? onHost1.Query : onHost2.Query, OutputOf(out),
                   base::Context::Background(), first ? "host-1" : "host-2");
          // A good answer has two snapshots, one for each VM of the host.
          if (err || out.Snapshots.size() != 2) failures.fetch_add(1);
        }
      });
    }
  }
  // The threads were joined when the vector went out of scope at the end of the block, so the
  // count is final.
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace peldor::statsprovider::implementation::invoker
