// The communication manager over stores that fail or hold what a test needs; the behaviour over
// the real core database is in communicationmgr_pg_test.cc.
#include "communicationmgr/communicationmgr.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cache/sqlite_error.h"
#include "communicationmgr/comm_mgr_error.h"
#include "communicationmgr/logger.h"
#include "communicationmgr/push_client_handler.h"
#include "communicationmgr/store_errors.h"
#include "dbs/dbpq/dbpq_error.h"
#include "plogger/log_capture.h"
#include "testing/eventually.h"
#include "testing/failing_data_access.h"
#include "testing/held_hook.h"

namespace peldor::communicationmgr {
namespace {

using peldor::testing::Eventually;
using peldor::testing::HeldHook;

// Distinctive texts, so that a plain search of the captured log shows whether either secret was
// written.
constexpr const char* kPassword = "pw-secret-88";
constexpr const char* kToken = "tok-secret-88";

// Carries both a basic-authentication login and an access token, so one endpoint exercises each
// kind of secret. The name follows the id: 101 gives "sink 101".
dbs::EndpointSpec Endpoint(dbs::DbID id, const dbs::EndpointStatus& status) {
  dbs::EndpointSpec spec;
  spec.Id = id;
  spec.Config.Uri = "127.0.0.1";
  spec.Config.Port = 1;
  spec.Config.Name = "sink " + std::to_string(id);
  spec.Config.AuthData = dbs::AuthSpec{dbs::BasicAuth{"pusher", kPassword}, std::string(kToken)};
  spec.Config.DataFormat = dbs::PushDataFormatMorrant;
  spec.Config.Status = status;
  return spec;
}

// Holds scripted endpoints and fails the writes it is told to fail.
class ScriptedStore : public dataaccesstest::FailingDataAccess {
 public:
  // Succeeds with whatever the test put in `stored`, so Start gets past reading the endpoints and
  // only later writes fail.
  base::Result<std::map<std::string, std::vector<dbs::EndpointSpec>>> GetEndpointSpecs() override {
    return {stored, {}};
  }
  base::Result<dbs::DbID> InsertEndpointSpec(std::string_view, dbs::EndpointSpec&) override {
    return {0, insertErr};
  }
  base::Result<int64_t> DeleteEndpointSpecs(std::string_view, std::span<const dbs::DbID>) override {
    ++deletes;
    return {0, deleteErr};
  }

  std::map<std::string, std::vector<dbs::EndpointSpec>> stored;
  // Both errors are set from the start, so a fresh store refuses inserts and deletes until a test
  // clears them.
  base::Error insertErr = base::Error::New("insert refused");
  base::Error deleteErr = base::Error::New("delete refused");
  int deletes = 0;
};

// One default record, because the batch must not be empty: an empty one is accepted even when the
// queue is full.
CommonDataBatch Batch() {
  return std::make_shared<const std::vector<CommonDataFormat>>(1, CommonDataFormat{});
}

// Falls back to a code no test expects, so an error of another type shows up as a failed
// comparison instead of a null dereference. The result may point into `err`, so read it while
// `err` is alive.
const commMgrError& CodeOf(const base::Error& err) {
  static const commMgrError none{"no commMgrError", {}, {}};
  const commMgrError* e = asCommMgrError(err);
  return e == nullptr ? none : *e;
}

bool Has(const std::string& text, std::string_view what) {
  return text.find(what) != std::string::npos;
}

// The package's records go to stderr, where a death test looks for them.
void LogToStderr() {
  // Call this inside the death test's statement: it then replaces the loggers of the child process
  // only, and the parent's stay as they were.
  auto level = std::make_shared<plogger::AtomicLevel>(plogger::Level::Info);
  plogger::Plogger toStderr =
      plogger::NewLogger(level, {{plogger::StderrSyncer(), level}}, base::SystemClock());
  Loggers().Set(toStderr, plogger::FormattedLogger(toStderr));
}

using CommMgrDeathTest = ::testing::Test;

TEST_F(CommMgrDeathTest, StartEndsTheProcessWithoutAStoreOrWhenTheEndpointsCannotBeRead) {
  // This style runs the test binary afresh for the child instead of carrying on from a fork, which
  // matters when threads may already be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected text is a pattern searched for in the child's stderr, so the rest of the log
  // record around it does not matter.
  EXPECT_EXIT(
      {
        LogToStderr();
        Start(base::Context::Background(), {});
      },
      ::testing::ExitedWithCode(1),
      "Error: Arguments cannot be nil, interface implementations cannot be nil");
  // Here a store is given, but its unscripted read fails, and that error must reach the log before
  // the exit.
  EXPECT_EXIT(
      {
        LogToStderr();
        Start(base::Context::Background(),
              {.Coredb = std::make_shared<dataaccesstest::FailingDataAccess>()});
      },
      ::testing::ExitedWithCode(1), "not scripted in this test");
}

TEST(CommMgr, TheQueueHoldsTheDefaultOf1000BatchesForANonPositiveCapacity) {
  // Zero and a negative number both have to lead to the default.
  for (int capacity : {0, -5}) {
    // Keeps the dispatcher from taking batches. Without it the dispatcher could free a slot during
    // the loop, and the post that should be refused might succeed.
    HeldHook held;
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    Managers m = Start(ctx, {.ActionOnPanic = util::recoverable::OnPanicRecoverSilently,
                             .Coredb = std::make_shared<ScriptedStore>(),
                             .SizeOfCmCDFChannel = capacity,
                             .BeforeDispatcherTakes = held.Hook()});
    // With the default of 1000, batches 0 to 999 fill the queue and the next post is refused at
    // once instead of waiting for room.
    for (int i = 0; i < defaultsizeOfCmCDFChannel; ++i) {
      ASSERT_TRUE(m.commMgr->PostData(Batch())) << "capacity " << capacity << ", batch " << i;
    }
    EXPECT_FALSE(m.commMgr->PostData(Batch())) << capacity;
    // An empty batch counts as accepted although the queue is full, so it needs no slot.
    EXPECT_TRUE(m.commMgr->PostData(std::make_shared<const std::vector<CommonDataFormat>>()));
    // The hook is released before the context ends, so the dispatcher is not left waiting in it
    // and can finish.
    held.Release();
    cancel();
  }
}

TEST(CommMgr, AfterTheContextEndsBatchesAreRefusedAndTheDispatcherEnds) {
  // Capturing has to begin before Start, or the initialisation record would be missed.
  plogger::LogCapture log(Loggers());
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  Managers m = Start(ctx, {.Coredb = std::make_shared<ScriptedStore>()});
  EXPECT_TRUE(Has(log.Text(), "Completed Communication Manager initialisation"));
  // The store has no endpoints, so the manager is not active, yet the next post is accepted: being
  // active is no condition for queueing.
  EXPECT_FALSE(m.commMgr->IsActive());
  EXPECT_TRUE(m.commMgr->PostData(Batch()));
  cancel();
  // Checked straight after the cancel, without waiting, so the refusal must come from the context
  // and not from the dispatcher having ended.
  EXPECT_FALSE(m.commMgr->PostData(Batch()));
  // The dispatcher ends on its own time, so its last record is polled for. The next check does not
  // wait, which relies on "Context cancelled" being logged before this record.
  ASSERT_TRUE(
      Eventually([&] { return Has(log.Text(), "Shutting down the Communication Manager."); }));
  EXPECT_TRUE(Has(log.Text(), "Context cancelled"));
  EXPECT_FALSE(m.commMgr->PostData(Batch()));
}

TEST(CommMgr, AFailedWriteChangesNothingAndLogsTheEndpointWithoutItsSecrets) {
  plogger::LogCapture log(Loggers());
  auto store = std::make_shared<ScriptedStore>();
  // Loaded before Start, so that a handler for 101 exists and the refused delete has something to
  // leave in place.
  store->stored[""] = {Endpoint(101, dbs::EndpointStatusDisabled)};
  Managers m = Start(base::Context::Background(), {.Coredb = store});
  auto handler = RegisteredHandler(*m.clientMgr, "101");
  ASSERT_NE(handler, nullptr);

  auto [id, createErr] = m.clientMgr->Create("", Endpoint(0, dbs::EndpointStatusDisabled));
  EXPECT_EQ(id, "");
  EXPECT_EQ(CodeOf(createErr).code, SystemErr);
  // The store's own error is kept inside the manager's: "insert refused" stands between the code's
  // text and the empty arguments.
  EXPECT_EQ(createErr.Text(),
            "CommMgrError:System error occurred; error:insert refused; args:map[]");
  EXPECT_TRUE(Has(log.Text(), "ClientHandler DB insert failed")) << log.Text();

  const std::vector<ClientID> ids = {"101"};
  auto [deleted, deleteErr] = m.clientMgr->DeleteByIDs("", ids);
  EXPECT_TRUE(deleted.empty());
  EXPECT_EQ(CodeOf(deleteErr).code, SystemErr);
  // Compares pointers, so the handler must be the very same object, neither removed nor rebuilt
  // after the refused delete.
  EXPECT_EQ(RegisteredHandler(*m.clientMgr, "101"), handler);

  // Read after both failures, so the search covers the records of each. Finding the key and the
  // user name "pusher" proves the endpoint was logged, without which the two absence checks would
  // pass on an empty log.
  const std::string text = log.Text();
  EXPECT_TRUE(Has(text, "\"EndpointSpec\"")) << text;
  EXPECT_TRUE(Has(text, "pusher")) << text;
  EXPECT_FALSE(Has(text, kPassword)) << text;
  EXPECT_FALSE(Has(text, kToken)) << text;
}

TEST(CommMgr, TheInertManagersRefuseEveryEndpointOperation) {
  plogger::LogCapture log(Loggers());
  Managers m = StartMockCommMgr();
  EXPECT_TRUE(Has(log.Text(), "Initialised mocked Communication Manager"));
  const std::vector<ClientID> ids = {"101"};
  // One error from each operation that can report one; all must carry the same text, whatever the
  // arguments.
  const std::vector<base::Error> errors = {
      m.clientMgr->Create("", dbs::EndpointSpec{}).err,
      m.clientMgr->Update("", "101", dbs::EndpointSpec{}),
      m.clientMgr->Get("", "101").err,
      m.clientMgr->GetAll("").err,
      m.clientMgr->DeleteByIDs("", ids).err,
  };
  for (const base::Error& err : errors) {
    EXPECT_EQ(err.Text(), "CommMgrError:System error occurred; error:Unsupported; args:map[]");
  }
  // These two queries return no error, so an empty result is how they refuse.
  EXPECT_TRUE(m.clientMgr->GetAcqSpecsCount("", ids).empty());
  EXPECT_TRUE(m.clientMgr->ClientSpecsPresent("", ids).empty());
  dbs::AcqSpec spec;
  spec.Id = 5;
  spec.EndpointSpecIDs = std::set<dbs::DbID>{101};
  // The spec names endpoint 101, and the last check below shows that handling it created no
  // handler for that id.
  m.acqSpecReqHandler->HandleCreateAcqSpec(spec);
  EXPECT_FALSE(m.commMgr->IsActive());
  EXPECT_FALSE(m.commMgr->PostData(Batch()));
  EXPECT_EQ(RegisteredHandler(*m.clientMgr, "101"), nullptr);
}

TEST(StoreErrors, TranslateBothStoresErrors) {
  // This error and `other` share the code kCodeCouldNotExecQuery, so only the server's state,
  // 23505 against 57014, can tell a conflict from a plain failure.
  const base::Error pgConflict = dbs::newDbpqError(
      dbs::kCodeCouldNotExecQuery, dbs::NewPgServerError({"23505", "duplicate key", ""}));
  const base::Error insertConflict = dbs::newDbpqError(dbs::kCodeInsertUniqueConflict, {});
  const base::Error cacheConflict =
      cache::newSqliteError(cache::kCodeInsertUniqueConflict, base::Error::New("UNIQUE"));
  const base::Error other = dbs::newDbpqError(dbs::kCodeCouldNotExecQuery,
                                              dbs::NewPgServerError({"57014", "canceled", ""}));
  struct Case {
    const char* what;
    base::Error got;
    errorCode code;
    std::map<std::string, std::string> args;
  };
  // The id passed to insertError comes back as an argument: 117 gives "117". updateError is given
  // no id, so its conflict reports "0".
  const std::vector<Case> cases = {
      {"insert conflict",
       insertError(insertConflict, 117),
       AlreadyExistingClientSpecErr,
       {{"existingClientSpecID", "117"}}},
      {"insert unique violation",
       insertError(pgConflict, 118),
       AlreadyExistingClientSpecErr,
       {{"existingClientSpecID", "118"}}},
      {"insert conflict in the cache",
       insertError(cacheConflict, 119),
       AlreadyExistingClientSpecErr,
       {{"existingClientSpecID", "119"}}},
      {"insert failure", insertError(other, 0), SystemErr, {}},
      {"update without row",
       updateError(dbs::dbpqErrRowIdNotPresent()),
       ClientSpecDoesNotExistErr,
       {}},
      {"update without row in the cache",
       updateError(cache::sqliteErrRowIDNotPresent()),
       ClientSpecDoesNotExistErr,
       {}},
      {"update conflict",
       updateError(pgConflict),
       AlreadyExistingClientSpecErr,
       {{"existingClientSpecID", "0"}}},
      {"update failure", updateError(other), SystemErr, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf(c.got).code, c.code) << c.what;
    EXPECT_EQ(CodeOf(c.got).args, c.args) << c.what;
    // A system error must still wrap its cause. Each such case here is built from `other`; a new
    // one with a different cause would need its own check.
    if (c.code == SystemErr) {
      EXPECT_TRUE(c.got.Is(other)) << c.what;
    }
  }
}

TEST(PushHandlerNeedsInitialization, OnlyWhatTheSenderIsBuiltFromCounts) {
  const dbs::EndpointSpec base = Endpoint(101, dbs::EndpointStatusEnabled);
  struct Case {
    const char* what;
    std::function<void(dbs::EndpointConfig&)> change;
    bool rebuild;
  };
  // Each case changes one setting. Moving the status from enabled to disabled needs no rebuild,
  // while moving the port from 1 to 2 does.
  const std::vector<Case> cases = {
      {"nothing", [](dbs::EndpointConfig&) {}, false},
      {"name", [](dbs::EndpointConfig& c) { c.Name = "other"; }, false},
      {"status", [](dbs::EndpointConfig& c) { c.Status = dbs::EndpointStatusDisabled; }, false},
      {"status reason", [](dbs::EndpointConfig& c) { c.StatusReason = "why"; }, false},
      {"uri", [](dbs::EndpointConfig& c) { c.Uri = "127.0.0.2"; }, true},
      {"port", [](dbs::EndpointConfig& c) { c.Port = 2; }, true},
      {"format", [](dbs::EndpointConfig& c) { c.DataFormat = dbs::PushDataFormat("OTHER"); }, true},
      {"token", [](dbs::EndpointConfig& c) { c.AuthData->AccessToken = "t2"; }, true},
      {"password", [](dbs::EndpointConfig& c) { c.AuthData->BasicAuth_->Password = "p2"; }, true},
      {"user", [](dbs::EndpointConfig& c) { c.AuthData->BasicAuth_->Username = "u2"; }, true},
      {"auth data gone", [](dbs::EndpointConfig& c) { c.AuthData.reset(); }, true},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that changes do not add up and hide which setting caused the
    // result.
    dbs::EndpointSpec next = base;
    c.change(next.Config);
    EXPECT_EQ(pushHandlerNeedsInitialization(base, next), c.rebuild) << c.what;
  }
  // A missing port and port 0 count as the same, in contrast to the change from 1 to 2 above.
  dbs::EndpointSpec noPort = base;
  noPort.Config.Port.reset();
  dbs::EndpointSpec zeroPort = base;
  zeroPort.Config.Port = 0;
  EXPECT_FALSE(pushHandlerNeedsInitialization(noPort, zeroPort));
  // With both port and authentication data missing on either side, the comparison must cope with
  // absent values and find no difference.
  noPort.Config.AuthData.reset();
  EXPECT_FALSE(pushHandlerNeedsInitialization(noPort, noPort));
}

}  // namespace
}  // namespace peldor::communicationmgr
