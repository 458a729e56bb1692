// The appliance acquisition-spec client against the fake dwix server over HTTPS: what it sends,
// how it retries, renews its session and settles conflicts, and what it deletes at shutdown.
#include "acqspecscreator/sltsa/handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "acqspecscreator/sltsa/logger.h"
#include "acqspecscreator/sltsa/sltsa.h"
#include "dwixlib/client/client_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "plogger/log_capture.h"
#include "plogger/write_syncer.h"
#include "testing/dwix/fake_dwix_server.h"
#include "testing/eventually.h"
#include "testing/failing_inventory.h"
#include "testing/tls_ca.h"

namespace peldor::acqspecscreator::sltsa {
namespace {

namespace errors = dwixlib::dwix::std_::errors;
namespace std_ = dwixlib::dwix::std_;
using dwixlib::client::ErrorReply;
using peldor::testing::Eventually;
using peldor::testing::dwix::FakeDwixServer;

// Distinctive enough to be searched for in the log text, which must not contain it.
constexpr char kSessionId[] = "sess-4f1c-secret";

// Answers the three helper calls the client makes, with a fixed endpoint, fixed roots and a
// session that is always granted.
class ApplianceHelper : public inventorytest::FailingApplianceHelper {
 public:
  ApplianceHelper(std::string endpoint, std::vector<std::string> roots)
      : endpoint_(std::move(endpoint)), roots_(std::move(roots)) {}

  base::Result<std::string> CreateSession(const base::Context&) override {
    ++sessions;
    return {kSessionId, {}};
  }
  std::string GetSltsaEndpointURL(const base::Context&) override { return endpoint_; }
  base::Result<std::vector<std::string>> GetSltsaTrustedRootCAs(const base::Context&) override {
    return {roots_, {}};
  }

  // Atomic because the handler's task increments it while the test's thread may read it.
  std::atomic<int> sessions = 0;

 private:
  const std::string endpoint_;
  const std::vector<std::string> roots_;
};

// The id becomes the JSON output string: Created("101") answers with {"output":"101"}.
FakeDwixServer::Reply Created(std::string_view id) {
  return FakeDwixServer::Json(
      FakeDwixServer::ReplyBody("1", R"({"output":")" + std::string(id) + R"("})"));
}

FakeDwixServer::Reply Deleted() {
  return FakeDwixServer::Json(FakeDwixServer::ReplyBody("1", R"({"output":null})"));
}

// A standard error of the given type. Its message list is present but empty, so nothing in it can
// be taken for a conflict.
template <class Record>
FakeDwixServer::Reply Failed() {
  Record record;
  record.Messages = std::vector<std_::LocalizableMessage>{};
  return FakeDwixServer::Json(ErrorReply(record));
}

// The appliance's answer to a spec it holds already; `id` empty leaves the parameter out.
FakeDwixServer::Reply Conflict(std::string id) {
  // An unrelated message comes first, so the conflict is found only if the scan goes past it.
  std_::LocalizableMessage other;
  other.Id = "com.tuvora.peldor.other";
  other.Args = std::vector<std::string>{};
  std_::LocalizableMessage conflict;
  conflict.Id = "com.tuvora.peldor.acq_specs_create_failed_conflict";
  conflict.DefaultMessage = "already exists";
  conflict.Args = std::vector<std::string>{};
  conflict.Params = std::map<std::string, std_::LocalizationParam>{};
  // With an empty id the parameter map is still present but holds no "id", which leads to the
  // logged empty-id answer.
  if (!id.empty()) {
    std_::LocalizationParam param;
    param.S = std::move(id);
    (*conflict.Params)["id"] = param;
  }
  errors::Error record;
  record.Messages = std::vector{other, conflict};
  return FakeDwixServer::Json(ErrorReply(record));
}

dbs::AcqSpec Spec(std::string memo) {
  dbs::AcqSpec spec;
  spec.Counters.Cidmid.CID = "cpu.usage";
  spec.Resources = std::vector<dbs::ResourceIdSpec>{{{"HOST", "host-1", "moid"}, ""}};
  spec.IntervalSecs = 20;
  spec.Memo = std::move(memo);
  return spec;
}

int Count(const std::string& text, std::string_view part) {
  int n = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Runs the handler on its own thread against a local server. A test queues the replies first,
// calls Run, waits for requests or log lines, and then calls Finish, after which the requests and
// the log no longer change.
class SltsaHandlerTest : public ::testing::Test {
 public:
  SltsaHandlerTest()
      : leaf_(ca_.Issue()), server_(base::http::TlsSettings{leaf_.cert_path, leaf_.key_path, ""}) {
    // Two separate contexts: ending the first stops the creating and starts the deletions, ending
    // the second aborts the calls themselves.
    std::tie(ctx_, cancel_) = base::WithCancel(base::Context::Background());
    std::tie(deletionCtx_, cancelDeletion_) = base::WithCancel(base::Context::Background());
  }
  // A failed ASSERT leaves a test before Finish, with the task still running. Ending both contexts
  // here lets it stop, so that the join in the destructor of task_ can return.
  ~SltsaHandlerTest() override {
    cancel_();
    cancelDeletion_();
  }

  // The server's endpoint under a name that resolves to loopback but is not taken for the local
  // host, so that the certificate is checked.
  std::string Endpoint() const {
    const std::string& url = server_.Url();
    const size_t colon = url.rfind(':');
    return "https://LOCALHOST" + url.substr(colon, url.rfind('/') - colon) + "/elsewhere";
  }

  void Run(std::vector<dbs::AcqSpec> specs, std::vector<std::string> roots = {}) {
    // Without roots of its own a test trusts the authority that issued the server's certificate.
    if (roots.empty()) roots = {ca_.CertPem()};
    helper_ = std::make_shared<ApplianceHelper>(Endpoint(), std::move(roots));
    // The lambda is mutable so that the captured specs can be moved on. The contexts and the clock
    // are used through the fixture, which therefore has to outlive the task.
    task_ = std::jthread([this, specs = std::move(specs)]() mutable {
      handleSltsaAcqSpecs(ctx_, deletionCtx_, helper_, std::move(specs), shutdown_, clock_);
    });
  }

  // A recorded request does not mean that the client has handled its answer; tests that depend on
  // the handling wait for a log line instead.
  bool WaitRequests(size_t n) const {
    return Eventually([&] { return server_.Requests().size() >= n; });
  }
  bool WaitLog(std::string_view text, int times = 1) const {
    return Eventually([&] { return Count(log_.Text(), text) >= times; });
  }
  // Ends the run and waits for the shutdown channel and the task.
  void Finish() {
    // The order matters: the channel closes only after the run has ended and the deletions are
    // done, so waiting before the cancel would hang. The join then covers what the task still does
    // after closing the channel.
    cancel_();
    EXPECT_TRUE(shutdown_.Wait(base::Context::Background()));
    task_.join();
  }
  // The ids of the delete requests, in the order sent.
  std::vector<std::string> DeletedIds() const {
    constexpr std::string_view kInput = R"({"operation-input":{"id":")";
    std::vector<std::string> ids;
    for (const auto& request : server_.Requests()) {
      if (request.header.Get("dwix-operation") != "delete") continue;
      const size_t at = request.body.find(kInput);
      // A body of another shape is listed whole, so that the failed comparison shows what was
      // sent.
      if (at == std::string::npos) {
        ids.push_back(request.body);
        continue;
      }
      const size_t start = at + kInput.size();
      ids.push_back(request.body.substr(start, request.body.find('"', start) - start));
    }
    return ids;
  }

  // Members are destroyed in reverse order, so the capture outlasts every member that may still
  // log. The certificate members also depend on this order: ca_ issues leaf_, whose files server_
  // reads.
  plogger::LogCapture log_{Loggers()};
  peldor::testing::TestCa ca_;
  peldor::testing::IssuedCert leaf_;
  FakeDwixServer server_;
  base::FakeClock clock_;
  base::Context ctx_;
  base::CancelFunc cancel_;
  base::Context deletionCtx_;
  base::CancelFunc cancelDeletion_;
  base::DoneSignal shutdown_;
  std::shared_ptr<ApplianceHelper> helper_;
  // Declared last so that it is joined first, while the server, clock and contexts it uses still
  // exist.
  std::jthread task_;
};

TEST_F(SltsaHandlerTest, AnUnauthenticatedAnswerMakesOneSessionThatLaterCallsCarry) {
  server_.QueueReply(Failed<errors::Unauthenticated>());
  server_.QueueReply(Created("101"));
  server_.QueueReply(Created("102"));
  server_.SetReply(Deleted());
  Run({Spec("a"), Spec("b")});
  // The third answer may still be on its way when Finish cancels the run. Its id is not lost: the
  // call is bound to the deletion context, and the deletions wait until the creating steps have
  // stopped.
  ASSERT_TRUE(WaitRequests(3));
  // Having sent all its specs does not end the run; the channel stays open until the context is
  // cancelled.
  EXPECT_FALSE(shutdown_.IsClosed());
  Finish();

  EXPECT_EQ(helper_->sessions.load(), 1);
  const auto requests = server_.Requests();
  // Two tries for "a", one for "b" and two deletions.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].target, "/api");
  EXPECT_EQ(requests[0].header.Get("Tuvora-Api-Session-Id"), "");
  for (size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].header.Get("Tuvora-Api-Session-Id"), kSessionId) << i;
  }
  EXPECT_EQ(requests[1].header.Get("dwix-operation"), "create");
  EXPECT_NE(requests[1].body.find(R"("memo_":{"OPTIONAL":"a"})"), std::string::npos)
      << requests[1].body;
  auto deleted = DeletedIds();
  // Sorted so that the check does not depend on the order of the deletions.
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<std::string>{"101", "102"}));

  const std::string text = log_.Text();
  EXPECT_EQ(Count(text, "Received Unauthenticated error; invoking with retry"), 1) << text;
  EXPECT_EQ(Count(text, "Successfully created AcqSpec on SLTSA Peldor"), 2) << text;
  EXPECT_EQ(Count(text, "Successfully deleted AcqSpec from SLTSA"), 2) << text;
  EXPECT_EQ(text.find(kSessionId), std::string::npos) << text;
}

// A conflict answer without an id is taken as the empty id, which the deletion names as it is.
TEST_F(SltsaHandlerTest, ASpecTheApplianceHoldsIsDeletedByTheIdItNames) {
  server_.QueueReply(Conflict("77"));
  server_.QueueReply(Conflict(""));
  server_.SetReply(Deleted());
  Run({Spec("a"), Spec("b")});
  ASSERT_TRUE(WaitRequests(2));
  // Both answers must be seen as conflicts, not merely sent. The second creation starts only after
  // the first spec is settled.
  ASSERT_TRUE(WaitLog("AcqSpec already exists on SLTSA Peldor", 2));
  Finish();

  auto deleted = DeletedIds();
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<std::string>{"", "77"}));
  EXPECT_EQ(Count(log_.Text(), "Received empty ID in the ErrorAcqSpecCreateFailedConflict error"),
            1)
      << log_.Text();
  // A conflict is not an "unauthenticated" answer, so no session is made.
  EXPECT_EQ(helper_->sessions.load(), 0);
}

TEST_F(SltsaHandlerTest, TheCreateRequestCarriesTheStoredSpec) {
  dbs::AcqSpec spec;
  spec.Counters.CounterSet = 12;
  // The second resource has an empty scheme and predicate, and the interval and expiration below
  // are 0. The request must carry these as present values, unlike the unset MID, which becomes
  // null.
  spec.Resources = std::vector<dbs::ResourceIdSpec>{{{"VM", "vm-9", "moid"}, "EQUAL"},
                                                    {{"HOST", "host-3", ""}, ""}};
  spec.IntervalSecs = 0;
  spec.Expiration = 0;
  server_.QueueReply(Created("5"));
  server_.SetReply(Deleted());
  Run({spec});
  ASSERT_TRUE(WaitRequests(1));
  Finish();

  const std::string body = server_.Requests()[0].body;
  // The two resource literals have no comma between them and join into one entry, so the check
  // also covers the order of the resources and that there are just two.
  const char* parts[] = {
      R"("cid_mid":{"OPTIONAL":{"STRUCTURE":{"com.tuvora.peldor.cid_mid":{"cid":"","mid":{"OPTIONAL":null}}}}})",
      R"("set_id":{"OPTIONAL":"12"})",
      R"("resources":[{"STRUCTURE":{"com.tuvora.peldor.rsrc_id":{"id_value":"vm-9","key":{"OPTIONAL":null},"predicate":{"OPTIONAL":"EQUAL"},"scheme":{"OPTIONAL":"moid"},"type":{"OPTIONAL":"VM"}}}},)"
      R"({"STRUCTURE":{"com.tuvora.peldor.rsrc_id":{"id_value":"host-3","key":{"OPTIONAL":null},"predicate":{"OPTIONAL":""},"scheme":{"OPTIONAL":""},"type":{"OPTIONAL":"HOST"}}}}])",
      R"("interval":{"OPTIONAL":0})",
      R"("expiration":{"OPTIONAL":0})",
      R"("memo_":{"OPTIONAL":""})",
      R"("endpoints":{"OPTIONAL":null})",
  };
  for (const char* part : parts) {
    EXPECT_NE(body.find(part), std::string::npos) << part << "\nin " << body;
  }
}

TEST_F(SltsaHandlerTest, AFailedCreationIsSentAgainAMinuteLater) {
  server_.QueueReply(Failed<errors::ServiceUnavailable>());
  server_.QueueReply(Created("8"));
  server_.SetReply(Deleted());
  Run({Spec("a")});
  ASSERT_TRUE(WaitLog("AcqSpec creation failed, hence retrying"));
  // The log line is written before the wait begins. Advancing the clock before the timer is
  // pending would not count towards it, and the retry would then come too late.
  clock_.BlockUntilPending(1);
  // 59 seconds leave the wait of 60 one second short, so still only the first request is there;
  // the next second completes it.
  clock_.Advance(std::chrono::seconds(59));
  EXPECT_EQ(server_.Requests().size(), 1u);
  clock_.Advance(std::chrono::seconds(1));
  ASSERT_TRUE(WaitLog("Successfully created AcqSpec on SLTSA Peldor"));
  Finish();
  EXPECT_EQ(DeletedIds(), std::vector<std::string>{"8"});
}

// The handshake fails before any HTTP request is sent, so the server records none. The handler
// sees an ordinary error and waits as it does after a failed answer.
TEST_F(SltsaHandlerTest, AServerCertificateOfAnotherAuthorityIsRetried) {
  peldor::testing::TestCa other("another ca");
  Run({Spec("a")}, {other.CertPem()});
  ASSERT_TRUE(WaitLog("AcqSpec creation failed, hence retrying"));
  clock_.BlockUntilPending(1);
  clock_.Advance(std::chrono::seconds(60));
  ASSERT_TRUE(WaitLog("AcqSpec creation failed, hence retrying", 2));
  Finish();
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(SltsaHandlerTest, ARefusedSpecIsGivenUpAndTheNextFollows) {
  server_.QueueReply(Failed<errors::InvalidArgument>());
  server_.QueueReply(Created("9"));
  server_.SetReply(Deleted());
  Run({Spec("bad"), Spec("good")});
  ASSERT_TRUE(WaitLog("Successfully created AcqSpec on SLTSA Peldor"));
  Finish();

  // The refused creation, the successful one and one deletion. The clock is never advanced, so a
  // retry of "bad" would have blocked "good".
  EXPECT_EQ(server_.Requests().size(), 3u);
  EXPECT_EQ(DeletedIds(), std::vector<std::string>{"9"});
  EXPECT_EQ(Count(log_.Text(), "AcqSpec creation failed, hence retrying"), 0) << log_.Text();
  EXPECT_EQ(Count(log_.Text(), "AcqSpec refused by SLTSA Peldor as invalid, hence not retrying"), 1)
      << log_.Text();
}

TEST_F(SltsaHandlerTest, TheEndOfTheRunGivesUpWaitingSpecsAndDeletesOnlyCreatedOnes) {
  server_.QueueReply(Created("1"));
  server_.QueueReply(Failed<errors::ServiceUnavailable>());
  server_.SetReply(Deleted());
  Run({Spec("a"), Spec("b"), Spec("c")});
  ASSERT_TRUE(WaitLog("AcqSpec creation failed, hence retrying"));
  // Makes sure that "b" is inside its wait, so that the cancel has to wake it; the fake clock
  // stands still.
  clock_.BlockUntilPending(1);
  Finish();

  // Creations of "a" and "b", then the deletion of "1". "c" is never sent, because the context is
  // checked before each call.
  EXPECT_EQ(server_.Requests().size(), 3u);
  EXPECT_EQ(DeletedIds(), std::vector<std::string>{"1"});
  EXPECT_GE(Count(log_.Text(), "Received cancellation, hence returning without AcqSpec creation"),
            1)
      << log_.Text();
}

TEST_F(SltsaHandlerTest, AFailingDeletionIsTriedOnceMoreAndTheChannelStillCloses) {
  server_.QueueReply(Created("3"));
  // The standing reply serves both attempts at the deletion. Its error is not "unauthenticated",
  // so each attempt is a single request.
  server_.SetReply(Failed<errors::ServiceUnavailable>());
  Run({Spec("a")});
  ASSERT_TRUE(WaitRequests(1));
  Finish();

  EXPECT_EQ(DeletedIds(), (std::vector<std::string>{"3", "3"}));
  const std::string text = log_.Text();
  // The first failure and the failed retry have different texts, and neither contains the other,
  // so each count stands for one attempt.
  EXPECT_EQ(Count(text, "Received error while invoking AcqSpec Delete on SLTSA, hence retrying"), 1)
      << text;
  EXPECT_EQ(Count(text, "On retry, received error while invoking AcqSpec Delete on SLTSA"), 1)
      << text;
  EXPECT_EQ(Count(text, "Successfully deleted AcqSpec from SLTSA"), 0) << text;
}

TEST_F(SltsaHandlerTest, WithoutSpecsNothingIsSentAndTheChannelClosesAtTheEnd) {
  Run({});
  ASSERT_TRUE(Eventually([&] { return Count(log_.Text(), "Successfully") == 0; }));
  // With no specs the creating loop ends at once, but the deletion task still waits for the end of
  // the run.
  EXPECT_FALSE(shutdown_.IsClosed());
  Finish();
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(SltsaHandlerTest, EndingTheDeletionContextAbandonsTheDeletions) {
  server_.QueueReply(Created("4"));
  server_.SetReply(Deleted());
  Run({Spec("a")});
  // The creation is bound to the same context, so it has to be finished before that context is
  // cancelled, or there would be no id to delete.
  ASSERT_TRUE(WaitLog("Successfully created AcqSpec on SLTSA Peldor"));
  cancelDeletion_();
  Finish();
  // Only the creation reached the server: both deletion attempts fail on the ended context, and
  // the channel still closes.
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(Count(log_.Text(), "On retry, received error while invoking AcqSpec Delete on SLTSA"),
            1)
      << log_.Text();
}

TEST(SltsaHandlerDeathTest, ARootThatIsNotPemEndsTheProcess) {
  // This style runs the death test in a freshly started process instead of continuing in a fork of
  // one that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected text is matched against the child's standard error, hence the logger that writes
  // there. The root is refused before anything connects, so the endpoint need not exist.
  EXPECT_EXIT(
      {
        auto level = std::make_shared<plogger::AtomicLevel>(plogger::Level::Info);
        const plogger::Plogger logger = plogger::NewLogger(
            level, {plogger::Output{plogger::StderrSyncer(), level, false}}, base::SystemClock());
        Loggers().Set(logger, plogger::FormattedLogger(logger));
        auto helper = std::make_shared<ApplianceHelper>("https://appl.example:443/x",
                                                        std::vector<std::string>{"not a cert"});
        HandleSltsaAcqSpecs(base::Context::Background(), base::Context::Background(), helper, {},
                            util::recoverable::OnPanicExit, base::DoneSignal());
      },
      ::testing::ExitedWithCode(1), "Invalid trusted root");
}

}  // namespace
}  // namespace peldor::acqspecscreator::sltsa
