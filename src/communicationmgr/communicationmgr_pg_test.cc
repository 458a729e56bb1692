// The communication manager over the real core database (mixed mode, through the data-access
// manager), with loopback Morrant proxies as push endpoints.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "communicationmgr/comm_mgr_error.h"
#include "communicationmgr/communicationmgr.h"
#include "communicationmgr/logger.h"
#include "dataaccessmgr/dataaccessmgr.h"
#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "plogger/log_capture.h"
#include "testing/eventually.h"
#include "testing/morrant_proxy.h"

namespace peldor::communicationmgr {
namespace {

using namespace std::chrono_literals;
using peldor::testing::Eventually;
using peldor::testing::MorrantProxy;

// Both secrets are searched for literally in the captured log, so they have to be texts that no
// log line would contain by chance.
constexpr const char* kPassword = "pw-secret-88";
constexpr const char* kToken = "tok-secret-88";

dbs::EndpointSpec Endpoint(int port, const std::string& name,
                           const dbs::EndpointStatus& status = dbs::EndpointStatusEnabled) {
  dbs::EndpointSpec spec;
  spec.Config.Uri = "127.0.0.1";
  spec.Config.Port = port;
  spec.Config.Name = name;
  // Basic auth and token are both set, so one endpoint is enough to check that neither of them is
  // logged.
  spec.Config.AuthData = dbs::AuthSpec{dbs::BasicAuth{"pusher", kPassword}, std::string(kToken)};
  spec.Config.DataFormat = dbs::PushDataFormatMorrant;
  spec.Config.Status = status;
  return spec;
}

dbs::AcqSpec AcqSpec(dbs::DbID id, std::set<dbs::DbID> endpoints) {
  dbs::AcqSpec spec;
  spec.Id = id;
  // An empty argument still sets the optional, so the manager sees a set without ids rather than
  // no set at all.
  spec.EndpointSpecIDs = std::move(endpoints);
  return spec;
}

// Throws for an id that is not a number, which fails the test.
dbs::DbID Row(const ClientID& id) { return std::stoll(id); }

// Points differ in value and timestamp: Batch(3) holds the values 0, 1 and 2 at 1700000000,
// 1700000001 and 1700000002. Batch(0) is a valid pointer to an empty vector, not null.
CommonDataBatch Batch(int points) {
  std::vector<CommonDataFormat> batch(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) {
    CommonDataPoint& p = batch[static_cast<std::size_t>(i)].Metric;
    p.CID = "cpu.usage";
    p.MID = 7;
    p.Timestamp = 1700000000 + i;
    p.Val = i;
    p.Provider = {"HOST", "host-1", "moid"};
  }
  return std::make_shared<const std::vector<CommonDataFormat>>(std::move(batch));
}

const commMgrError& CodeOf(const base::Error& err) {
  // Stands in when err carries no commMgrError, so a comparison of codes fails with a readable
  // text instead of reading through null. Otherwise the reference points into the payload of err,
  // so a temporary error is good only within the same full expression.
  static const commMgrError none{"no commMgrError", {}, {}};
  const commMgrError* e = asCommMgrError(err);
  return e == nullptr ? none : *e;
}

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  // Steps on by one character after each match, so overlapping matches would count too; "aa"
  // occurs twice in "aaa".
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// No line that carries an endpoint spec shows either of its secrets.
void ExpectNoSecretsLogged(const std::string& log) {
  // Counts the lines that were checked, because a log without any endpoint line would otherwise
  // pass without proving anything.
  std::size_t lines = 0;
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find('\n', at);
    // The last line may lack its newline and then runs to the end of the text.
    if (end == std::string::npos) end = log.size();
    const std::string_view line(log.data() + at, end - at);
    if (line.find("\"EndpointSpec\"") != std::string_view::npos) {
      ++lines;
      EXPECT_EQ(line.find(kPassword), std::string_view::npos) << line;
      EXPECT_EQ(line.find(kToken), std::string_view::npos) << line;
    }
    at = end + 1;
  }
  EXPECT_GT(lines, 0u) << log;
}

// Gives each test a data-access manager over the real store and any number of communication
// managers on top of it. The managers have to be gone before the stores close, and TearDown keeps
// that order.
class CommMgrPg : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    rig_.emplace();
    dataaccessmgr::Config c;
    c.DbsConfig = rig_->StoresConfig();
    data_ = dataaccessmgr::Start(dataCtx_, c);
  }

  void TearDown() override {
    // Contexts end first, then the managers are released, and only then are the databases closed,
    // because the managers hold data_ and may call it.
    for (auto& cancel : cancels_) cancel();
    managers_.clear();
    // Still null when SetUp ended before the data-access manager was started.
    if (data_) {
      EXPECT_FALSE(data_->CloseDBs());
    }
    stopData_();
  }

  // A manager over the store, ended with the test.
  Managers& StartManager() {
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    // Kept in the order of starting, so cancels_.back() belongs to the newest manager.
    cancels_.push_back(cancel);
    MorrantSettings quick;
    // A short flush interval, so lines reach the proxies quickly and the waits stay brief.
    quick.mrProxyFlushInterval = 2ms;
    managers_.push_back(Start(ctx, {.Coredb = data_, .HandlerSettings = quick}));
    // The reference points into a vector, so it holds only until the next StartManager call, which
    // may move the elements.
    return managers_.back();
  }

  // A failure is recorded but does not stop the test; the id returned is then not usable.
  ClientID Create(ClientManager& mgr, const dbs::EndpointSpec& spec,
                  const std::string& owner = "") {
    auto [id, err] = mgr.Create(owner, spec);
    EXPECT_FALSE(err) << err.Text();
    return id;
  }

  static std::vector<std::string> StoredConfigs() {
    // One text per row, id and owner separated by a space. For the owner "" the text ends in that
    // space, so row 4 reads "4 ".
    return dbs::storestest::Column(dbs::storestest::kCoreDbName,
                                   "SELECT id || ' ' || userid FROM peldor_coredb_schema.endpoints "
                                   "ORDER BY id");
  }
  static void DeleteBehindTheView(const ClientID& id) {
    // Goes straight to the table, so the manager's view keeps a handler whose row no longer
    // exists.
    dbs::storestest::Exec(dbs::storestest::kCoreDbName,
                          "DELETE FROM peldor_coredb_schema.endpoints WHERE id=" + id);
  }

  std::optional<dataaccessmgr::mixedmode::mixedtest::Rig> rig_;
  // Has to stay declared before the two members below, which are initialised from its halves.
  std::pair<base::Context, base::CancelFunc> dataCtxCancel_ =
      base::WithCancel(base::Context::Background());
  base::Context dataCtx_ = dataCtxCancel_.first;
  base::CancelFunc stopData_ = dataCtxCancel_.second;
  std::shared_ptr<dataaccess::DataAccessInterface> data_;
  std::vector<base::CancelFunc> cancels_;
  std::vector<Managers> managers_;
};

// Follows one successful Create and then three refusals, each stopped at a different point: by the
// store, when the handler is built, and by the kind of spec. After them the store and the view
// still hold the first endpoint alone.
TEST_F(CommMgrPg, CreateStoresTheEndpointAndRefusesDuplicatesOtherFormatsAndKinds) {
  plogger::LogCapture log(Loggers());
  MorrantProxy sink;
  ClientManager& mgr = *StartManager().clientMgr;
  const dbs::EndpointSpec spec = Endpoint(sink.Port(), "sink");
  const ClientID id = Create(mgr, spec);
  // The round trip through a number shows that the id is the plain decimal row id, without padding
  // or prefix.
  EXPECT_EQ(std::to_string(Row(id)), id);
  EXPECT_EQ(StoredConfigs(), std::vector<std::string>{id + " "});
  auto first = RegisteredHandler(mgr, id);
  ASSERT_NE(first, nullptr);
  auto [got, getErr] = mgr.Get("", id);
  ASSERT_FALSE(getErr) << getErr.Text();
  dbs::EndpointSpec expected = spec;
  // The row id is the only difference allowed between the spec handed in and the one read back.
  expected.Id = Row(id);
  EXPECT_EQ(std::get<dbs::EndpointSpec>(got), expected);

  // Create starts a handler before it inserts, so the duplicate is noticed only when a second
  // handler is already running.
  auto [again, dupErr] = mgr.Create("", spec);
  EXPECT_EQ(again, "");
  EXPECT_EQ(dupErr.Text(),
            "CommMgrError:Already existing ClientSpec error; args:map["
            "existingClientSpecID:" +
                id + "]");
  // The second handler was started, then shut down: its push task has ended.
  ASSERT_TRUE(Eventually([&] {
    // Exactly one task may have ended: none would mean that the refused handler is still running,
    // two that the registered one was stopped as well. The task ends on its own time, hence the
    // wait.
    return Count(log.Text(), "Context cancelled, exiting morrant handler") == 1;
  })) << log.Text();
  EXPECT_EQ(RegisteredHandler(mgr, id), first);
  EXPECT_EQ(mgr.GetAll("").value.size(), 1u);
  EXPECT_EQ(Count(log.Text(), "ClientHandler DB insert failed"), 1u);

  // The port is the same as before but the format is not supported, so building the handler fails
  // and the store is not reached.
  dbs::EndpointSpec other = Endpoint(sink.Port(), "other format");
  other.Config.DataFormat = dbs::PushDataFormat("OTHER");
  auto [noID, formatErr] = mgr.Create("", other);
  EXPECT_EQ(CodeOf(formatErr).code, SystemErr);
  ASSERT_TRUE(CodeOf(formatErr).err);
  EXPECT_EQ(CodeOf(formatErr).err.Text(), "Unsupported Dataformat in EndpointSpec");
  EXPECT_EQ(Count(log.Text(), "ClientHandler creation failed"), 1u);

  // Holds the other alternative of ClientSpec, which Create refuses before it builds anything.
  auto [noKind, kindErr] = mgr.Create("", UnsupportedClientSpec{"stream"});
  EXPECT_EQ(kindErr.Text(), "CommMgrError:Supplied unsupported ClientSpec; args:map[]");
  EXPECT_EQ(StoredConfigs(), std::vector<std::string>{id + " "});
  EXPECT_EQ(mgr.GetAll("").value.size(), 1u);
  // The failures above log the spec they were given, so there are endpoint lines to examine.
  ExpectNoSecretsLogged(log.Text());
}

TEST_F(CommMgrPg, StartStartsAHandlerForEveryStoredEndpointItCanBuild) {
  MorrantProxy sink;
  dbs::EndpointSpec good = Endpoint(sink.Port(), "good");
  dbs::EndpointSpec others = Endpoint(sink.Port(), "bob's");
  // A row the store accepts but for which no handler can be built.
  dbs::EndpointSpec broken = Endpoint(0, "port 0");
  // The rows are written directly to the store before a manager exists, so that Start has
  // something to load. The ids are read from the specs below, which relies on the insert filling
  // them in.
  ASSERT_FALSE(data_->InsertEndpointSpec("", good).err);
  ASSERT_FALSE(data_->InsertEndpointSpec("bob", others).err);
  ASSERT_FALSE(data_->InsertEndpointSpec("", broken).err);

  plogger::LogCapture log(Loggers());
  Managers& m = StartManager();
  EXPECT_NE(RegisteredHandler(*m.clientMgr, std::to_string(good.Id)), nullptr);
  EXPECT_NE(RegisteredHandler(*m.clientMgr, std::to_string(others.Id)), nullptr);
  EXPECT_EQ(RegisteredHandler(*m.clientMgr, std::to_string(broken.Id)), nullptr);
  EXPECT_EQ(Count(log.Text(), "ClientHandler creation failed"), 1u) << log.Text();
  EXPECT_NE(log.Text().find("Completed Communication Manager initialisation"), std::string::npos);
  // The endpoints are registered, but no acquisition spec has been reported yet, so there is
  // nothing to be active for.
  EXPECT_FALSE(m.commMgr->IsActive());

  // Each owner sees its own endpoints only.
  EXPECT_EQ(m.clientMgr->GetAll("").value.size(), 1u);
  EXPECT_EQ(m.clientMgr->GetAll("bob").value.size(), 1u);
  EXPECT_TRUE(m.clientMgr->GetAll("carol").value.empty());
  EXPECT_FALSE(m.clientMgr->GetAll("carol").err);
  // Mixes an endpoint of another owner, a stored but unregistered one and a text that is no
  // number; for bob only his own may remain.
  const std::vector<ClientID> ids = {std::to_string(good.Id), std::to_string(others.Id),
                                     std::to_string(broken.Id), "x"};
  EXPECT_EQ(m.clientMgr->ClientSpecsPresent("bob", ids),
            std::set<ClientID>{std::to_string(others.Id)});
  EXPECT_EQ(CodeOf(m.clientMgr->Get("", std::to_string(others.Id)).err).code,
            ClientSpecDoesNotExistErr);
  ExpectNoSecretsLogged(log.Text());
}

// Runs the same steps once for each way in which the last mapping can end, and checks IsActive and
// the counts per owner after every step.
TEST_F(CommMgrPg, TheActivityFollowsTheAcquisitionSpecsThatNameRegisteredEndpoints) {
  struct Case {
    const char* what;
    std::function<void(Managers&, const ClientID& e1)> end;
  };
  const std::vector<Case> cases = {
      {"updated without the endpoint",
       [](Managers& m, const ClientID&) {
         // An update with an empty set removes every handler mapped to spec 5.
         m.acqSpecReqHandler->HandleUpdateAcqSpec(AcqSpec(5, {}));
       }},
      {"expired",
       [](Managers& m, const ClientID&) {
         // The spec carries no endpoint ids here, which shows that its Id is enough to drop the
         // mapping.
         m.acqSpecReqHandler->HandleExpiredAcqSpec(AcqSpec(5, {}));
       }},
      {"deleted",
       [](Managers& m, const ClientID&) {
         m.acqSpecReqHandler->HandleDeleteAcqSpec(AcqSpec(5, {}));
       }},
      {"endpoint deleted",
       [](Managers& m, const ClientID& e1) {
         // Other endpoints stay registered, so the activity ends because no spec is mapped any
         // more, not because the handlers have run out.
         const std::vector<ClientID> ids = {e1};
         EXPECT_EQ(m.clientMgr->DeleteByIDs("", ids).value, ids);
       }},
  };
  MorrantProxy sink;
  for (const Case& c : cases) {
    // Rows of the previous case would be loaded by the new manager, and creating "e1" again would
    // then be refused as a duplicate.
    dbs::storestest::Exec(dbs::storestest::kCoreDbName,
                          "DELETE FROM peldor_coredb_schema.endpoints");
    Managers& m = StartManager();
    const ClientID e1 = Create(*m.clientMgr, Endpoint(sink.Port(), "e1"));
    const ClientID e2 = Create(*m.clientMgr, Endpoint(sink.Port(), "e2"));
    const ClientID bobs = Create(*m.clientMgr, Endpoint(sink.Port(), "bob's"), "bob");
    // A spec naming only unregistered endpoints changes nothing.
    m.acqSpecReqHandler->HandleCreateAcqSpec(AcqSpec(6, {Row(e1) + 1000}));
    EXPECT_FALSE(m.commMgr->IsActive()) << c.what;

    // Spec 5 maps endpoints of two owners, so the counts below show that each owner sees only his
    // own share.
    m.acqSpecReqHandler->HandleCreateAcqSpec(AcqSpec(5, {Row(e1), Row(bobs)}));
    EXPECT_TRUE(m.commMgr->IsActive()) << c.what;
    const std::vector<ClientID> asked = {e1, e2, bobs, "999"};
    // e2 is registered without a mapping and is reported as 0, while bob's endpoint and the
    // unknown id are missing from the map.
    EXPECT_EQ(m.clientMgr->GetAcqSpecsCount("", asked),
              (std::map<ClientID, int64_t>{{e1, 1}, {e2, 0}}))
        << c.what;
    EXPECT_EQ(m.clientMgr->GetAcqSpecsCount("bob", asked), (std::map<ClientID, int64_t>{{bobs, 1}}))
        << c.what;
    // Spec 6 still reaches no registered endpoint, and reporting it must not switch off what spec
    // 5 has switched on.
    m.acqSpecReqHandler->HandleCreateAcqSpec(AcqSpec(6, {Row(e1) + 1000}));
    EXPECT_TRUE(m.commMgr->IsActive()) << c.what;

    // Without bob's endpoint the spec still names e1.
    m.acqSpecReqHandler->HandleUpdateAcqSpec(AcqSpec(5, {Row(e1)}));
    EXPECT_TRUE(m.commMgr->IsActive()) << c.what;
    // Bob's endpoint has lost its mapping but is still registered, so it stays in the answer with
    // 0.
    EXPECT_EQ(m.clientMgr->GetAcqSpecsCount("bob", asked), (std::map<ClientID, int64_t>{{bobs, 0}}))
        << c.what;

    c.end(m, e1);
    EXPECT_FALSE(m.commMgr->IsActive()) << c.what;
    EXPECT_EQ(m.clientMgr->GetAcqSpecsCount("", asked)[e2], 0) << c.what;
  }
}

TEST_F(CommMgrPg, EveryEnabledEndpointReceivesEveryBatchWhileActive) {
  MorrantProxy named, unnamed, disabled;
  Managers& m = StartManager();
  const ClientID a = Create(*m.clientMgr, Endpoint(named.Port(), "named"));
  Create(*m.clientMgr, Endpoint(unnamed.Port(), "unnamed"));
  Create(*m.clientMgr, Endpoint(disabled.Port(), "disabled", dbs::EndpointStatusDisabled));
  // Only the first endpoint is named, yet the second one has to receive the same lines: the
  // mapping switches pushing on but does not choose the receivers.
  m.acqSpecReqHandler->HandleCreateAcqSpec(AcqSpec(5, {Row(a)}));
  ASSERT_TRUE(m.commMgr->IsActive());

  // Accepted without being queued, so it adds nothing to the 3 + 2 = 5 lines expected below.
  EXPECT_TRUE(m.commMgr->PostData(Batch(0)));
  ASSERT_TRUE(m.commMgr->PostData(Batch(3)));
  ASSERT_TRUE(m.commMgr->PostData(Batch(2)));
  ASSERT_TRUE(named.WaitForLines(5));
  ASSERT_TRUE(unnamed.WaitForLines(5));
  EXPECT_EQ(named.Lines(), unnamed.Lines());
  // The first point of Batch(3), with value 0 at the base timestamp, shows that the batches arrive
  // in the order of posting.
  EXPECT_TRUE(named.Lines()[0].starts_with("\"cpu.usage\" 0 1700000000 ")) << named.Lines()[0];
  EXPECT_EQ(disabled.LineCount(), 0u);
  // Without even a connection, the disabled endpoint was not merely skipped when lines were sent.
  EXPECT_EQ(disabled.Connections(), 0);

  cancels_.back()();
  // PostData looks at the context itself, so it refuses at once, whether or not the dispatcher has
  // noticed the end.
  EXPECT_FALSE(m.commMgr->PostData(Batch(1)));
}

TEST_F(CommMgrPg, UpdateKeepsOrReplacesTheHandlerAsTheChangeRequires) {
  plogger::LogCapture log(Loggers());
  MorrantProxy sink, moved;
  Managers& m = StartManager();
  ClientManager& mgr = *m.clientMgr;
  const ClientID id = Create(mgr, Endpoint(sink.Port(), "sink"));
  const ClientID other = Create(mgr, Endpoint(sink.Port(), "other"));
  m.acqSpecReqHandler->HandleCreateAcqSpec(AcqSpec(5, {Row(id)}));
  // Compared by pointer from here on, which tells a handler that was changed in place from one
  // that was replaced.
  auto handler = RegisteredHandler(mgr, id);
  auto edit = [&](const std::function<void(dbs::EndpointConfig&)>& change) {
    // Starts from the copy Get returns, so the spec keeps its row id and passes the check that it
    // matches the client id.
    dbs::EndpointSpec spec = std::get<dbs::EndpointSpec>(mgr.Get("", id).value);
    change(spec.Config);
    return spec;
  };

  // The name and the status are taken by the running handler.
  EXPECT_FALSE(mgr.Update("", id, edit([](dbs::EndpointConfig& c) { c.Name = "renamed"; })));
  EXPECT_FALSE(mgr.Update(
      "", id, edit([](dbs::EndpointConfig& c) { c.Status = dbs::EndpointStatusDisabled; })));
  EXPECT_EQ(RegisteredHandler(mgr, id), handler);
  EXPECT_FALSE(handler->isActive());
  EXPECT_FALSE(mgr.Update(
      "", id, edit([](dbs::EndpointConfig& c) { c.Status = dbs::EndpointStatusEnabled; })));
  EXPECT_EQ(RegisteredHandler(mgr, id), handler);
  EXPECT_TRUE(handler->isActive());
  EXPECT_EQ(std::get<dbs::EndpointSpec>(mgr.Get("", id).value).Config.Name, "renamed");

  // A new port needs a new handler, which keeps the acquisition-spec mappings.
  EXPECT_FALSE(mgr.Update("", id, edit([&](dbs::EndpointConfig& c) { c.Port = moved.Port(); })));
  auto replacement = RegisteredHandler(mgr, id);
  EXPECT_NE(replacement, handler);
  EXPECT_FALSE(handler->isActive());  // shut down
  EXPECT_EQ(replacement->getClientID(), id);
  const std::vector<ClientID> ids = {id};
  // The count is still 1 although no acquisition spec was reported again, so the mapping went over
  // to the new handler.
  EXPECT_EQ(mgr.GetAcqSpecsCount("", ids), (std::map<ClientID, int64_t>{{id, 1}}));
  EXPECT_TRUE(m.commMgr->IsActive());
  ASSERT_TRUE(m.commMgr->PostData(Batch(1)));
  // The line arrives at the new port, so the replacement is the one being posted to.
  ASSERT_TRUE(moved.WaitForLines(1));

  struct Refusal {
    const char* what;
    std::string owner;
    ClientID id;
    ClientSpec spec;
    errorCode code;
  };
  dbs::EndpointSpec wrongRow = edit([](dbs::EndpointConfig& c) { c.Name = "wrong row"; });
  // A spec that is valid in itself but carries the row id of the other endpoint; it is refused
  // before the store is asked.
  wrongRow.Id = Row(other);
  dbs::EndpointSpec sameAsOther = std::get<dbs::EndpointSpec>(mgr.Get("", other).value);
  // With the right row id it passes that check and is refused by the store. Its port differs from
  // the current one, so a replacement handler has been started by then and has to be shut down
  // again.
  sameAsOther.Id = Row(id);
  const std::vector<Refusal> refusals = {
      {"another owner", "bob", id, edit([](dbs::EndpointConfig& c) { c.Name = "bob's"; }),
       ClientSpecDoesNotExistErr},
      {"unknown id", "", "999999", edit([](dbs::EndpointConfig&) {}), ClientSpecDoesNotExistErr},
      {"another kind", "", id, UnsupportedClientSpec{"stream"}, UnsupportedClientSpecErr},
      {"the spec names another row", "", id, wrongRow, SystemErr},
      {"the configuration of another endpoint", "", id, sameAsOther, AlreadyExistingClientSpecErr},
  };
  for (const Refusal& r : refusals) {
    base::Error err = mgr.Update(r.owner, r.id, r.spec);
    EXPECT_EQ(CodeOf(err).code, r.code) << r.what << ": " << err.Text();
    // After each refusal the same handler is registered and both names are unchanged, so no case
    // affects the next.
    EXPECT_EQ(RegisteredHandler(mgr, id), replacement) << r.what;
    EXPECT_EQ(std::get<dbs::EndpointSpec>(mgr.Get("", id).value).Config.Name, "renamed") << r.what;
    EXPECT_EQ(std::get<dbs::EndpointSpec>(mgr.Get("", other).value).Config.Name, "other") << r.what;
  }
  EXPECT_EQ(CodeOf(mgr.Update("", id, sameAsOther)).args,
            (std::map<std::string, std::string>{{"existingClientSpecID", "0"}}));
  EXPECT_EQ(CodeOf(mgr.Get("bob", id).err).code, ClientSpecDoesNotExistErr);

  // A row deleted behind the view's back: the old handler stays.
  DeleteBehindTheView(id);
  // A new uri calls for a new handler, which is started before the store reports the missing row.
  // The view must not have switched to it, and the old handler must still be active.
  base::Error gone = mgr.Update("", id, edit([](dbs::EndpointConfig& c) { c.Uri = "127.0.0.2"; }));
  EXPECT_EQ(CodeOf(gone).code, ClientSpecDoesNotExistErr) << gone.Text();
  EXPECT_EQ(RegisteredHandler(mgr, id), replacement);
  EXPECT_TRUE(replacement->isActive());
}

TEST_F(CommMgrPg, DeleteTouchesOnlyTheCallersRegisteredEndpoints) {
  plogger::LogCapture log(Loggers());
  MorrantProxy sink;
  Managers& m = StartManager();
  ClientManager& mgr = *m.clientMgr;
  const ClientID mine = Create(mgr, Endpoint(sink.Port(), "mine"));
  const ClientID behind = Create(mgr, Endpoint(sink.Port(), "behind"));
  const ClientID bobs = Create(mgr, Endpoint(sink.Port(), "bob's"), "bob");
  const auto stored = StoredConfigs();

  // None of these is found for the owner "". The text that is no number raises no error, because
  // ids are converted to rows only for handlers that were found.
  const std::vector<ClientID> foreign = {bobs, "999999", "not a number"};
  auto [none, noneErr] = mgr.DeleteByIDs("", foreign);
  EXPECT_FALSE(noneErr) << noneErr.Text();
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(StoredConfigs(), stored);
  EXPECT_NE(RegisteredHandler(mgr, bobs), nullptr);
  EXPECT_TRUE(RegisteredHandler(mgr, bobs)->isActive());

  m.acqSpecReqHandler->HandleCreateAcqSpec(AcqSpec(5, {Row(mine), Row(behind)}));
  auto mineHandler = RegisteredHandler(mgr, mine);
  // The repeated id has to count once, and bob's has to be skipped without failing the request.
  const std::vector<ClientID> ids = {mine, bobs, mine};
  auto [deleted, err] = mgr.DeleteByIDs("", ids);
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(deleted, std::vector<ClientID>{mine});
  EXPECT_EQ(RegisteredHandler(mgr, mine), nullptr);
  EXPECT_FALSE(mineHandler->isActive());
  EXPECT_TRUE(m.commMgr->IsActive());  // the spec still names `behind`
  // The repeat was dropped before the store call, so the number of deleted rows matched and no
  // inconsistency was logged.
  EXPECT_EQ(log.Text().find("inconsistency"), std::string::npos);

  DeleteBehindTheView(behind);
  const std::vector<ClientID> lost = {behind};
  auto [deletedLost, lostErr] = mgr.DeleteByIDs("", lost);
  EXPECT_FALSE(lostErr) << lostErr.Text();
  // The row was gone already, yet the id is reported as deleted, because the handler and its
  // mapping are removed all the same.
  EXPECT_EQ(deletedLost, lost);
  EXPECT_EQ(RegisteredHandler(mgr, behind), nullptr);
  // `behind` was the last endpoint mapped to spec 5, so the activity ends with it, although bob's
  // endpoint is still registered.
  EXPECT_FALSE(m.commMgr->IsActive());
  EXPECT_EQ(Count(log.Text(),
                  "Unexpected error: there is an inconsistency between in-memory "
                  "view and database."),
            1u)
      << log.Text();
  EXPECT_EQ(StoredConfigs(), std::vector<std::string>{bobs + " bob"});
}

}  // namespace
}  // namespace peldor::communicationmgr
