// The endpoints service as a client meets it: switched on by PELDOR_SRE_HEALTH, registered by
// SetupDWIX from the service table and called through the test client with a session, over the
// real communication manager and acquisition-spec manager on the test PostgreSQL, with loopback
// listeners as the push endpoints.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acqspecmgr/logger.h"
#include "acqspecmgr/manager_test_util.h"
#include "base/json/parse.h"
#include "base/json/write.h"
#include "communicationmgr/communicationmgr.h"
#include "communicationmgr/logger.h"
#include "dataaccessmgr/mixedmode/logger.h"
#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "dbs/records/logger.h"
#include "dwix/util/logger.h"
#include "dwixgen/peldor/impl/logger.h"
#include "dwixruntime/log/log_capture.h"
#include "jsonrpc/error_answer_test_util.h"
#include "jsonrpc/logger.h"
#include "jsonrpc/mgmt_backed_server_test_util.h"
#include "plogger/log_capture.h"
#include "testing/closed_port.h"
#include "testing/feature_switches.h"
#include "testing/pg.h"
#include "testing/silent_listener.h"

namespace peldor::jsonrpc {
namespace {

// The token and password also stand as literals in the JSON inputs of the update test. Change them
// together, or the search for leaked secrets looks for texts that were never sent.
constexpr const char* kToken = "tok-Q7";
constexpr const char* kPassword = "pw-Z3";
// Looked for in the captured logs; the number of times it occurs tells how many probes have failed
// so far.
constexpr const char* kProbeFailed = "URI reachability check failed";

// Every log record of the packages an endpoint passes through, and of the API framework.
class AllLogs {
 public:
  // Joins the captures package by package and the framework's records last, so the text serves for
  // searching and counting but does not show the order of events across packages.
  std::string Text() const {
    std::string text;
    for (const auto& capture : captures_) text += capture->Text();
    for (const auto& record : framework_.Records()) text += record.text + "\n";
    return text;
  }

 private:
  // Capturing starts when the object is built. As a fixture member it exists before SetUp, so the
  // managers' start-up is captured too.
  std::vector<std::unique_ptr<plogger::LogCapture>> captures_ = [] {
    std::vector<std::unique_ptr<plogger::LogCapture>> c;
    for (plogger::PackageLoggers* loggers :
         {&dwixgen::peldor::impl::Loggers(), &dwix::util::Loggers(), &communicationmgr::Loggers(),
          &dataaccessmgr::mixedmode::Loggers(), &dbs::Loggers(), &acqspecmgr::Loggers(),
          &jsonrpc::Loggers()}) {
      c.push_back(std::make_unique<plogger::LogCapture>(*loggers));
    }
    return c;
  }();
  dwixruntime::log::LogCapture framework_;
};

// Moves on by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t Count(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A message id and its arguments as the answers write them (texts in quotes).
ErrorAnswer Refused(std::string kind, const std::string& msgId,
                    std::map<std::string, std::string> args = {}) {
  // Argument values are compared as JSON text, so callers wrap strings with Quoted.
  return {"\"com.tuvora.dwix.std.errors." + kind + "\"", "\"com.tuvora.peldor." + msgId + "\"",
          std::move(args)};
}

// Adds quotes without escaping, so it fits only texts free of quotes and backslashes.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Fixture that runs the real communication and acquisition-spec managers on one database core and
// serves them to a client with alice's session. Call is the single way to the server and keeps the
// answers in bodies_; Refusal, Create and List build on it, and Listed on List. Tests compare
// whole ErrorAnswers for refusals and single members, through Member, for listed endpoints.
class EndpointsApiTest : public ::testing::Test, public MgmtBackedServer {
 protected:
  // The order matters: the rig's mode supplies the core both managers work on, the communication
  // manager supplies the handler the acquisition-spec manager takes, and the configuration needs
  // both before Serve. The session is opened last, at the running server.
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    rig_.emplace();
    rig_->StartMode();
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    // Both managers run under this one context, so a single cancel in TearDown reaches them both.
    cancel_ = cancel;
    managers_ = communicationmgr::Start(ctx, {.Coredb = rig_->mode.core});
    namespace fakes = acqspecmgr::testutil;
    // The query, registration and counter-set partners are idle or fake; the database core and the
    // communication manager are real, which is what the endpoint's spec count depends on.
    acqSpecs_ = acqspecmgr::Start({.Ctx = ctx,
                                   .ActionOnPanic = [] {},
                                   .Coredb = rig_->mode.core,
                                   .QpHandler = std::make_shared<fakes::IdleQPHandler>(),
                                   .RsrcRegistrar = std::make_shared<fakes::IdleRegistrar>(),
                                   .CntrSetMgr = std::make_shared<fakes::FakeCounterSets>(),
                                   .Commmgr = managers_.acqSpecReqHandler,
                                   .RuntimeEnv = ""})
                    .manager;
    ASSERT_TRUE(acqSpecs_);

    mgmt_.Rest().Grant("alice", "Peldor.CollectAny");
    mgmt_.Rest().Grant("alice", "Peldor.QueryAny");
    HandlerConfiguration config = TestConfiguration();
    config.AcqSpecMgr = acqSpecs_;
    // Comes from the same Start call as the handler given to the acquisition-spec manager, so the
    // endpoints service sees the specs that name its endpoints.
    config.ClientMgr = managers_.clientMgr;
    Serve(ServiceTable(), std::move(config));
    session_ = CreateSession();
  }

  // Runs even when SetUp stopped early, in which case cancel_ is still empty, and calling an empty
  // std::function throws. Cancelling here comes before the members, rig_ included, are destroyed.
  void TearDown() override {
    if (cancel_) cancel_();
  }

  // Tests must go through this and not the base class's Call, or their answers escape the search
  // for secrets in bodies_.
  CommandOutput Call(const std::string& operation, const std::string& input,
                     const std::string& service = "com.tuvora.peldor.endpoints") {
    CommandOutput out = MgmtBackedServer::Call(service, operation, input, "--session " + session_);
    bodies_ += out.out;
    return out;
  }

  // A wrong status is reported without stopping, so a loop over cases still runs to its end.
  ErrorAnswer Refusal(const std::string& operation, const std::string& input) {
    CommandOutput out = Call(operation, input);
    EXPECT_EQ(out.status, 1) << input << "\n" << out.out;
    return ReadError(out.out);
  }

  // The new endpoint's id; "" when the create failed.
  std::string Create(const std::string& endpoint) {
    // `endpoint` is a list of JSON members without the outer braces. The answer is a JSON string,
    // and text() strips its quotes.
    CommandOutput out = Call("create", R"({"endpoint":{)" + endpoint + "}}");
    EXPECT_EQ(out.status, 0) << endpoint << "\n" << out.out;
    auto [id, err] = base::json::Parse(out.out);
    return err ? "" : std::string(id.text());
  }

  // Every endpoint listed with `filter` (JSON members of the filter, none when empty).
  std::vector<base::json::Value> List(const std::string& filter = "") {
    // With no filter the `filter` member is left out altogether, not sent as an empty object.
    CommandOutput out = Call("list", filter.empty() ? "{}" : R"({"filter":{)" + filter + "}}");
    EXPECT_EQ(out.status, 0) << out.out;
    auto [list, err] = base::json::Parse(out.out);
    EXPECT_FALSE(err) << out.out;
    // An unreadable answer comes back as an empty list, but the failure is already recorded, so a
    // check for emptiness cannot turn the test green.
    if (err) return {};
    return std::vector<base::json::Value>(list.items().begin(), list.items().end());
  }

  // The listed endpoint `id`.
  std::optional<base::json::Value> Listed(const std::string& id) {
    // The list is a temporary that lives until the loop ends, so the match is moved out rather
    // than referred to.
    for (base::json::Value& endpoint : List()) {
      const auto* listedId = endpoint.Find("id");
      if (listedId != nullptr && listedId->text() == id) return std::move(endpoint);
    }
    ADD_FAILURE() << "endpoint " << id << " is not listed";
    return std::nullopt;
  }

  // A member as JSON text; "<absent>" for a member left out or null.
  static std::string Member(const base::json::Value& endpoint, std::string_view name) {
    // Strings keep their JSON quotes, so compare them with Quoted. That also keeps an empty
    // string, written as two quotes, apart from a member left out.
    const auto* member = endpoint.Find(name);
    return member == nullptr || member->IsNull() ? "<absent>" : base::json::Write(*member);
  }

  // A create input: `uri`, then the other members; port and authentication only when given.
  static std::string Endpoint(const std::string& uri, std::optional<int> port,
                              const std::string& more = "") {
    // The format is in mixed case on purpose of the list check, which expects MORRANT back. The
    // port is written as a JSON string: 8080 becomes "port":"8080". Passing no port leaves room
    // for a malformed one in `more`.
    std::string members = R"("uri":")" + uri + R"(","name":"ep","push_data_format":"Morrant")";
    if (port) members += R"(,"port":")" + std::to_string(*port) + "\"";
    return more.empty() ? members : members + "," + more;
  }

  // Declared first, so the switches are set before the fixture's other members exist and before
  // SetUp asks for the service table.
  testing::FeatureSwitches switches_{true};
  AllLogs logs_;
  // Optional, so that nothing is built until SetUp has passed its PostgreSQL check. Declared ahead
  // of the managers, so the fixture lets go of its own handles to them first.
  std::optional<dataaccessmgr::mixedmode::mixedtest::Rig> rig_;
  std::function<void()> cancel_;
  communicationmgr::Managers managers_;
  std::shared_ptr<acqspecmgr::Interface> acqSpecs_;
  testing::SilentListener listener_;
  std::string session_;
  std::string bodies_;  // every answer of the test, for the secrets check
};

TEST_F(EndpointsApiTest, RefusedCreatesAnswerTheirRuleAndStoreNothing) {
  const int port = listener_.port();
  struct Case {
    std::string endpoint;
    ErrorAnswer want;
  };
  // Basic credentials and a token together are refused, and so is an empty auth_data: when given,
  // it must hold one kind.
  const std::string basicAndToken =
      R"("auth_data":{"basic":{"username":"u","password":"p"},"token":"t"})";
  // A port above 65535, such as 70000, has its own message; 0, -1 and "80x" share another. The
  // argument repeats the text as sent, in quotes, even for a number.
  const std::vector<Case> cases = {
      {Endpoint("http://127.0.0.1", 70000),
       Refused("invalid_argument", "endpoint_port_not_in_range", {{"port", Quoted("70000")}})},
      {Endpoint("http://127.0.0.1", 0),
       Refused("invalid_argument", "endpoint_port_invalid", {{"port", Quoted("0")}})},
      {Endpoint("http://127.0.0.1", -1),
       Refused("invalid_argument", "endpoint_port_invalid", {{"port", Quoted("-1")}})},
      {Endpoint("http://127.0.0.1", std::nullopt, R"("port":"80x")"),
       Refused("invalid_argument", "endpoint_port_invalid", {{"port", Quoted("80x")}})},
      {R"("uri":"http://127.0.0.1","name":"ep","push_data_format":"csv")",
       Refused("invalid_argument", "endpoint_invalid_push_data_format",
               {{"pushdataformat", Quoted("csv")}})},
      {Endpoint("http://127.0.0.1", port, basicAndToken),
       Refused("invalid_argument", "endpoint_invalid_auth_spec")},
      {Endpoint("http://127.0.0.1", port, R"("auth_data":{})"),
       Refused("invalid_argument", "endpoint_invalid_auth_spec")},
      {R"("uri":"http://127.0.0.1","name":"","push_data_format":"MORRANT")",
       Refused("invalid_argument", "endpoint_name_empty")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Refusal("create", R"({"endpoint":{)" + c.endpoint + "}}"), c.want) << c.endpoint;
  }
  EXPECT_TRUE(List().empty());
  // Reads the table itself as well, which would reveal a stored row that the list leaves out.
  EXPECT_TRUE(dbs::storestest::Column(dbs::storestest::kCoreDbName,
                                      "SELECT id FROM peldor_coredb_schema.endpoints")
                  .empty());
}

TEST_F(EndpointsApiTest, AnEndpointLivesThroughUpdatesWithoutShowingItsSecrets) {
  const std::string created =
      Endpoint("http://127.0.0.1", listener_.port(), R"("auth_data":{"token":"tok-Q7"})");
  const std::string id = Create(created);
  ASSERT_FALSE(id.empty());
  // The id must be decimal digits only; the "0" + id case further down relies on it.
  ASSERT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;

  std::optional<base::json::Value> listed = Listed(id);
  ASSERT_TRUE(listed);
  EXPECT_EQ(Member(*listed, "push_data_format"), Quoted("MORRANT"));
  EXPECT_EQ(Member(*listed, "status"), Quoted("ENABLED"));
  EXPECT_EQ(Member(*listed, "port"), Quoted(std::to_string(listener_.port())));
  EXPECT_EQ(Member(*listed, "acqspec_count"), Quoted("0"));
  // With only a token there is nothing that may be shown, so auth_data is missing as a whole;
  // basic credentials below do appear, with a blank password.
  EXPECT_EQ(Member(*listed, "auth_data"), "<absent>");

  // Repeating the same create is refused, and the answer names the endpoint that is already there.
  EXPECT_EQ(Refusal("create", R"({"endpoint":{)" + created + "}}"),
            Refused("error", "endpoint_create_failed_conflict", {{"id", Quoted(id)}}));

  // Leaves two objects open, the endpoint and the whole input, so each use must end with "}}"
  // after its members.
  const std::string update = R"({"id":")" + id + R"(","endpoint":{)";
  ASSERT_EQ(
      Call("update", update + R"("auth_data":{"basic":{"username":"u2","password":"pw-Z3"}}}})")
          .status,
      0);
  listed = Listed(id);
  ASSERT_TRUE(listed);
  // Points into `listed`, so it must not be used once `listed` is assigned again below.
  const base::json::Value* basic =
      listed->Find("auth_data") ? listed->Find("auth_data")->Find("basic") : nullptr;
  ASSERT_NE(basic, nullptr) << base::json::Write(*listed);
  EXPECT_EQ(Member(*basic, "username"), Quoted("u2"));
  EXPECT_EQ(Member(*basic, "password"), Quoted(""));
  // The update replaced the authentication rather than merging into it: the earlier token is gone.
  EXPECT_EQ(Member(*listed->Find("auth_data"), "token"), "<absent>");

  // Moved to a port nobody listens on: probed and marked.
  const std::string closed = std::to_string(testing::ClosedLoopbackPort());
  // The failed probe does not fail the update; it shows in the status, the reason and one log
  // record.
  ASSERT_EQ(Call("update", update + R"("port":")" + closed + R"("}})").status, 0);
  listed = Listed(id);
  ASSERT_TRUE(listed);
  EXPECT_EQ(Member(*listed, "status"), Quoted("INVALID"));
  // Two checks, because a reason left out and an empty one read differently through Member.
  EXPECT_NE(Member(*listed, "status_reason"), "<absent>");
  EXPECT_NE(Member(*listed, "status_reason"), Quoted(""));
  EXPECT_EQ(Count(logs_.Text(), kProbeFailed), 1u);

  // An invalid endpoint is not probed again when only its uri moves.
  ASSERT_EQ(Call("update", update + R"("uri":"http://127.0.0.2"}})").status, 0);
  listed = Listed(id);
  ASSERT_TRUE(listed);
  EXPECT_EQ(Member(*listed, "status"), Quoted("INVALID"));
  EXPECT_EQ(Member(*listed, "uri"), Quoted("http://127.0.0.2"));
  // The captured text only grows, so a second failed probe would have made this 2.
  EXPECT_EQ(Count(logs_.Text(), kProbeFailed), 1u);

  // INVALID is set by the service after a failed probe; a client may not ask for it.
  EXPECT_EQ(
      Refusal("update", update + R"("status":"INVALID"}})"),
      Refused("invalid_argument", "endpoint_invalid_status", {{"status", Quoted("INVALID")}}));
  // "0" + id equals the id as a number but not as text, and is still not found: ids are compared
  // as text.
  for (const std::string& missing : {"0" + id, std::string("99999999")}) {
    EXPECT_EQ(Refusal("update", R"({"id":")" + missing + R"(","endpoint":{"name":"x"}})"),
              Refused("not_found", "endpoint_not_found", {{"id", Quoted(missing)}}));
  }
  // The status filter wants the exact case, unlike the push format, which was accepted as
  // "Morrant".
  EXPECT_EQ(Refusal("list", R"({"filter":{"status":"enabled"}})"),
            Refused("invalid_argument", "endpoint_invalid_status_filter",
                    {{"status", Quoted("enabled")}}));
  // Only one endpoint is stored, so 8 is certain to be absent unless it is that endpoint's own id;
  // then 9 is.
  const std::string absent = id == "8" ? "9" : "8";
  EXPECT_EQ(Refusal("delete", R"({"epids":[")" + absent + R"("]})"),
            Refused("not_found", "endpoints_not_found", {{"ids", Quoted(absent)}}));
  EXPECT_EQ(Refusal("delete", R"({"epids":[]})"),
            Refused("invalid_argument", "endpoints_empty_id_list"));

  // The unknown "x" does not fail the call, because the other id matches; the refusal above came
  // when no id did.
  ASSERT_EQ(Call("delete", R"({"epids":[")" + id + R"(","x"]})").status, 0);
  EXPECT_TRUE(List().empty());

  const std::string logged = logs_.Text();
  // Shows that the captures do receive records; without it, finding no secret could simply mean
  // that nothing was captured.
  EXPECT_NE(logged.find(kProbeFailed), std::string::npos);
  for (const char* secret : {kToken, kPassword}) {
    EXPECT_EQ(bodies_.find(secret), std::string::npos) << secret << " answered";
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " logged";
  }
}

TEST_F(EndpointsApiTest, AnAddressWithoutSchemeIsProbedAtItsOwnPort) {
  // Without a port the endpoint is served by direct ingestion, which needs a token.
  const std::string id =
      Create(R"("uri":"127.0.0.1:)" + std::to_string(listener_.port()) +
             R"(","name":"bare","push_data_format":"MORRANT","auth_data":{"token":"t"})");
  ASSERT_FALSE(id.empty());
  std::optional<base::json::Value> listed = Listed(id);
  ASSERT_TRUE(listed);
  EXPECT_EQ(Member(*listed, "status"), Quoted("ENABLED")) << base::json::Write(*listed);
  // Together with ENABLED this shows the port was taken from the uri: a probe that missed the
  // listener would have left INVALID and a log record.
  EXPECT_EQ(Count(logs_.Text(), kProbeFailed), 0u);
}

TEST_F(EndpointsApiTest, AnAcquisitionSpecNamingTheEndpointCountsInTheList) {
  const std::string id = Create(Endpoint("http://127.0.0.1", listener_.port()));
  ASSERT_FALSE(id.empty());
  // Goes to the other service through the same server and session, naming the endpoint by its id
  // as a JSON string.
  CommandOutput spec = Call("create",
                            R"({"acq_spec":{"counters":{"cid_mid":{"cid":"cpu.usage"}},)"
                            R"("resources":[{"type":"HOST","id_value":"h1"}],"endpoints":[")" +
                                id + R"("]}})",
                            "com.tuvora.peldor.acq_specs");
  ASSERT_EQ(spec.status, 0) << spec.out;
  std::optional<base::json::Value> listed = Listed(id);
  ASSERT_TRUE(listed);
  // A new endpoint lists "0", as the update test checks, so this 1 comes from the spec just
  // created.
  EXPECT_EQ(Member(*listed, "acqspec_count"), Quoted("1"));
}

}  // namespace
}  // namespace peldor::jsonrpc
