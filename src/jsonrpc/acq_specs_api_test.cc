// The acquisition-spec service as a client meets it: registered by SetupDWIX from the service
// table, called through the test client with a session opened against the stand-in management
// server, over the real acquisition-spec manager on the SQLite store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cache/cache_test_util.h"
#include "dataaccessmgr/cachemode/cache_mode.h"
#include "dwix/util/fake_managers_test_util.h"
#include "dwixgen/peldor/impl/acq_specs_test_util.h"
#include "jsonrpc/error_answer_test_util.h"
#include "jsonrpc/mgmt_backed_server_test_util.h"

namespace peldor::jsonrpc {
namespace {

using ::testing::HasSubstr;

// Fixture for both tests: the constructor grants alice her privileges, puts the manager and a fake
// client manager into the handler configuration, serves the full service table and then opens the
// session that Call adds to its commands. Tests go in through Call and look behind the service
// with Stored.
class AcqSpecsApiTest : public ::testing::Test, public MgmtBackedServer {
 protected:
  AcqSpecsApiTest() {
    mgmt_.Rest().Grant("alice", "Peldor.CollectAny");
    mgmt_.Rest().Grant("alice", "Peldor.QueryAny");
    HandlerConfiguration config = TestConfiguration();
    config.AcqSpecMgr = manager_;
    config.ClientMgr = std::make_shared<dwix::util::testutil::FakeClientManager>();
    Serve(ServiceTable(), std::move(config));
    session_ = CreateSession();
  }

  CommandOutput Call(const std::string& operation, const std::string& input) {
    return MgmtBackedServer::Call("com.tuvora.peldor.acq_specs", operation, input,
                                  "--session " + session_);
  }

  // Asks the manager directly, so the count does not rest on what the service answers. A failed
  // read fails the test but does not stop it.
  size_t Stored() {
    auto [all, err] = manager_->RetrieveAll();
    EXPECT_FALSE(err);
    return all.size();
  }

  // Initialized before the constructor's body runs, so it is ready when the configuration takes
  // it.
  std::shared_ptr<acqspecmgr::Interface> manager_ = dwixgen::peldor::impl::testutil::StartManager(
      dataaccessmgr::cachemode::Start(base::Context::Background(), "OrlakAgentPlatform",
                                      cache::cachetest::FreshOptions())
          .core);
  std::string session_;
};

// A create input: one counter of the host `host` and the members in `more` (JSON members).
std::string CreateInput(const std::string& resources, const std::string& more = "") {
  // `resources` lands unchanged between the brackets, so several are passed joined by commas.
  // `more` brings its comma only when it is not empty: "interval":45 gives ...],"interval":45}}.
  return R"({"acq_spec":{"counters":{"cid_mid":{"cid":"cpu.usage"}},"resources":[)" + resources +
         "]" + (more.empty() ? "" : "," + more) + "}}";
}

// `repeat` counts pieces, not bytes: "é" takes two bytes in UTF-8, so 501 of them make 1002 bytes.
std::string Memo(int repeat, const std::string& piece) {
  std::string memo;
  for (int i = 0; i < repeat; ++i) memo += piece;
  return memo;
}

TEST_F(AcqSpecsApiTest, RefusedCreatesAnswerTheirCheckAndStoreNothing) {
  const std::string host = R"({"type":"HOST","id_value":"h1"})";
  struct Case {
    std::string input;
    std::string msgId;
    // Expected values are JSON text: numbers stand bare (45), strings keep their quotes ("vm").
    std::map<std::string, std::string> args;
  };
  std::vector<Case> cases;
  // 45 lies between the accepted 30 and 60 and is still refused, so the check is not a plain
  // range.
  for (const char* interval : {"0", "9", "45", "61", "-10"}) {
    cases.push_back({CreateInput(host, std::string(R"("interval":)") + interval),
                     "acq_specs_invalid_interval",
                     {{"interval", interval}}});
  }
  // The limit counts bytes: 1001 and 1002 bytes are refused here, while 1000 bytes of either
  // letter pass in the next test.
  for (const std::string& memo : {Memo(1001, "m"), Memo(501, "é")}) {
    cases.push_back({CreateInput(host, R"("memo_":")" + memo + "\""),
                     "acq_specs_invalid_memo",
                     {{"memo", "\"" + memo + "\""}}});
  }
  cases.push_back({CreateInput(host, R"("expiration":100000000001)"),
                   "acq_specs_invalid_expiration",
                   {{"expiration", "100000000001"}}});
  // Types match by case: "VM" gets past this check in the next case.
  cases.push_back({CreateInput(R"({"type":"vm","id_value":"vm-1"})"),
                   "acq_specs_invalid_resource_type",
                   {{"rsrcType", "\"vm\""}}});
  cases.push_back({CreateInput(host + R"(,{"type":"VM","id_value":"vm-1"})"),
                   "acq_specs_invalid_resource_multiple_fcr",
                   {}});
  // Two hosts with ids also make two resources with ids, yet the answer is the duplicate type:
  // that rule wins over the one in the case before.
  cases.push_back({CreateInput(host + R"(,{"type":"HOST","id_value":"h2"})"),
                   "acq_specs_duplicate_resource_type",
                   {}});
  // Same predicate, different rule: VM may be combined with ALL and fails for want of a resource
  // with an id, while HOST already fails on the combination.
  cases.push_back({CreateInput(R"({"type":"VM","id_value":"","predicate":"ALL"})"),
                   "acq_specs_invalid_resource_no_fcr",
                   {}});
  cases.push_back({CreateInput(R"({"type":"HOST","id_value":"","predicate":"ALL"})"),
                   "acq_specs_unsupported_resource_type_predicate_combo",
                   {{"rsrcType", "\"HOST\""}, {"predicate", "\"ALL\""}}});
  // An empty scheme is refused, but one left out is filled in, as the end of the next test shows.
  cases.push_back({CreateInput(R"({"type":"HOST","id_value":"h1","scheme":""})"),
                   "acq_specs_empty_resource_scheme",
                   {}});
  // Written out by hand because CreateInput fixes the counters to a cid_mid.
  cases.push_back({R"({"acq_spec":{"counters":{"set_id":"-4"},"resources":[)" + host + "]}}",
                   "acq_specs_invalid_set_id",
                   {{"id", "\"-4\""}}});

  for (const Case& c : cases) {
    CommandOutput out = Call("create", c.input);
    EXPECT_EQ(out.status, 1) << c.input;
    const ErrorAnswer answer = ReadError(out.out);
    EXPECT_EQ(answer.error, "\"com.tuvora.dwix.std.errors.invalid_argument\"") << out.out;
    EXPECT_EQ(answer.msgId, "\"com.tuvora.peldor." + c.msgId + "\"") << out.out;
    EXPECT_EQ(answer.args, c.args) << out.out;
  }
  EXPECT_EQ(Stored(), 0u);
}

TEST_F(AcqSpecsApiTest, CreatesAtTheLimitsOfEachCheckSucceed) {
  std::vector<std::string> inputs;
  int host = 0;
  // Numbers the hosts h1, h2 and so on, so no two inputs name the same resource.
  const auto hostN = [&host] {
    return R"({"type":"HOST","id_value":"h)" + std::to_string(++host) + R"("})";
  };
  for (const char* interval : {"10", "12", "15", "20", "30", "60"}) {
    inputs.push_back(CreateInput(hostN(), std::string(R"("interval":)") + interval));
  }
  inputs.push_back(CreateInput(hostN(), R"("memo_":")" + Memo(1000, "m") + "\""));
  inputs.push_back(CreateInput(hostN(), R"("memo_":")" + Memo(500, "é") + "\""));
  for (const std::string& input : inputs) {
    CommandOutput out = Call("create", input);
    EXPECT_EQ(out.status, 0) << input << "\n" << out.out;
  }
  // Six intervals and two memos make 8. The count has to be taken before the create below adds a
  // ninth.
  EXPECT_EQ(Stored(), inputs.size());

  CommandOutput created = Call("create", CreateInput(R"({"type":"HOST","id_value":"hx"})"));
  ASSERT_EQ(created.status, 0) << created.out;
  // The create's answer is already JSON, so the id goes in without further quotes.
  CommandOutput got = Call("get", R"({"id":)" + created.out + "}");
  EXPECT_EQ(got.status, 0) << got.out;
  // The input gave neither status nor scheme; both values are defaults.
  EXPECT_THAT(got.out, HasSubstr(R"("status":"ENABLED")"));
  EXPECT_THAT(got.out, HasSubstr(R"("scheme":"moid")"));
}

}  // namespace
}  // namespace peldor::jsonrpc
