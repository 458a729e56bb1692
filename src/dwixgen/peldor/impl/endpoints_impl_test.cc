// The endpoints service over a communication manager whose answers the tests script, with
// loopback listeners (and ports nobody listens on) as the endpoints it probes.
#include "dwixgen/peldor/impl/endpoints_impl.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "communicationmgr/comm_mgr_error.h"
#include "dwixgen/peldor/impl/acq_specs_test_util.h"
#include "dwixgen/peldor/impl/logger.h"
#include "plogger/log_capture.h"
#include "testing/closed_port.h"
#include "testing/silent_listener.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using communicationmgr::ClientID;
using communicationmgr::ClientSpec;
using testutil::Answered;
using testutil::Err;

// Endpoints kept in a map by client id; each operation answers its scripted error when one is
// set, and every owner the service asks with is recorded.
class ScriptedClientManager final : public communicationmgr::ClientManager {
 public:
  std::set<ClientID> ClientSpecsPresent(std::string_view owner,
                                        std::span<const ClientID>) override {
    record(owner);
    return {};
  }
  base::Result<ClientID> Create(std::string_view owner, const ClientSpec& spec) override {
    record(owner);
    if (createErr) return {"", createErr};
    dbs::EndpointSpec stored = std::get<dbs::EndpointSpec>(spec);
    stored.Id = nextId++;
    const ClientID id = std::to_string(stored.Id);
    endpoints[id] = stored;
    return {id, {}};
  }
  base::Result<std::vector<ClientID>> DeleteByIDs(std::string_view owner,
                                                  std::span<const ClientID> ids) override {
    record(owner);
    deleteAsked.assign(ids.begin(), ids.end());
    if (deleteErr) return {{}, deleteErr};
    std::vector<ClientID> deleted;
    for (const ClientID& id : ids) {
      if (endpoints.erase(id) > 0) deleted.push_back(id);
    }
    return {deleted, {}};
  }
  base::Result<ClientSpec> Get(std::string_view owner, const ClientID& id) override {
    record(owner);
    if (getAnswer) return {*getAnswer, {}};
    auto found = endpoints.find(id);
    if (found == endpoints.end()) {
      return {{}, communicationmgr::newCommMgrError(communicationmgr::ClientSpecDoesNotExistErr)};
    }
    return {found->second, {}};
  }
  std::map<ClientID, int64_t> GetAcqSpecsCount(std::string_view owner,
                                               std::span<const ClientID> ids) override {
    record(owner);
    std::map<ClientID, int64_t> counts;
    for (const ClientID& id : ids) {
      if (acqSpecCounts.contains(id)) counts[id] = acqSpecCounts.at(id);
    }
    return counts;
  }
  base::Result<std::vector<ClientSpec>> GetAll(std::string_view owner) override {
    record(owner);
    std::vector<ClientSpec> all;
    if (getAllErr) return {all, getAllErr};
    for (const auto& [id, spec] : endpoints) all.emplace_back(spec);
    all.emplace_back(communicationmgr::UnsupportedClientSpec{"stream"});
    return {all, {}};
  }
  base::Error Update(std::string_view owner, const ClientID& id, const ClientSpec& spec) override {
    record(owner);
    if (updateErr) return updateErr;
    endpoints[id] = std::get<dbs::EndpointSpec>(spec);
    return {};
  }

  // Set before the calls.
  base::Error createErr, deleteErr, getAllErr, updateErr;
  std::optional<ClientSpec> getAnswer;
  std::map<ClientID, int64_t> acqSpecCounts;

  std::map<ClientID, dbs::EndpointSpec> endpoints;
  std::vector<ClientID> deleteAsked;
  std::set<std::string> owners;
  dbs::DbID nextId = 1;

 private:
  void record(std::string_view owner) {
    std::lock_guard lock(mu_);
    owners.emplace(owner);
  }
  std::mutex mu_;
};

EndpointsCreateSpec CreateRequest(const std::string& uri, std::optional<int> port = std::nullopt) {
  EndpointsCreateSpec spec;
  spec.Uri = uri;
  if (port) spec.Port = std::to_string(*port);
  spec.Name = "ep";
  spec.PushDataFormat = "Morrant";
  spec.AuthData.emplace().Token = "tok-Q7";
  return spec;
}

class EndpointsImplTest : public ::testing::Test {
 protected:
  void SetUp() override { testutil::UseRepositoryBundle(); }

  // The one endpoint the scripted manager holds.
  const dbs::EndpointSpec& Only() {
    EXPECT_EQ(mgr->endpoints.size(), 1u);
    return mgr->endpoints.begin()->second;
  }

  std::shared_ptr<ScriptedClientManager> mgr = std::make_shared<ScriptedClientManager>();
  EndpointsImpl service{mgr, nullptr};
  dwixruntime::core::ExecutionContextPtr ctx = testutil::CallBy("alice");
  testing::SilentListener listener;
};

TEST_F(EndpointsImplTest, AReachableEndpointIsStoredEnabledUnderTheEmptyOwner) {
  auto [id, err] = service.Create(CreateRequest("http://127.0.0.1", listener.port()), ctx);
  ASSERT_FALSE(err) << Answered(err);
  EXPECT_EQ(id, "1");
  EXPECT_EQ(Only().Config.Status, dbs::EndpointStatusEnabled);
  EXPECT_EQ(Only().Config.DataFormat, dbs::PushDataFormatMorrant);
  EXPECT_EQ(Only().Config.AuthData->AccessToken, "tok-Q7");
  EXPECT_EQ(mgr->owners, std::set<std::string>{""});
}

TEST_F(EndpointsImplTest, AnUnreachableEndpointIsStoredInvalidWithTheDialErrorAndLogged) {
  plogger::LogCapture log(Loggers());
  const int closed = testing::ClosedLoopbackPort();
  EndpointsCreateSpec spec = CreateRequest("http://pusher:uri-pw@127.0.0.1", closed);
  spec.AuthData->Token.reset();
  spec.AuthData->Basic.emplace();
  spec.AuthData->Basic->Username = "u2";
  spec.AuthData->Basic->Password = "pw-Z3";
  auto [id, err] = service.Create(spec, ctx);
  ASSERT_FALSE(err) << Answered(err);
  EXPECT_EQ(Only().Config.Status, dbs::EndpointStatusInvalid);
  ASSERT_TRUE(Only().Config.StatusReason);
  EXPECT_NE(Only().Config.StatusReason->find("127.0.0.1:" + std::to_string(closed)),
            std::string::npos)
      << *Only().Config.StatusReason;

  const std::string text = log.Text();
  EXPECT_NE(text.find("URI reachability check failed"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("Operation": "Create")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("Spec": {)"), std::string::npos) << text;
  for (const char* secret : {"pw-Z3", "uri-pw", "pusher:"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
  }
}

TEST_F(EndpointsImplTest, AnAddressWithoutSchemeIsProbedAsHostAndPort) {
  auto [id, err] =
      service.Create(CreateRequest("127.0.0.1:" + std::to_string(listener.port())), ctx);
  ASSERT_FALSE(err) << Answered(err);
  EXPECT_EQ(Only().Config.Status, dbs::EndpointStatusEnabled)
      << Only().Config.StatusReason.value_or("");
}

TEST_F(EndpointsImplTest, CreateTellsAConflictFromOtherFailures) {
  mgr->createErr = communicationmgr::newCommMgrError(communicationmgr::AlreadyExistingClientSpecErr,
                                                     {}, {{"existingClientSpecID", "12"}});
  plogger::LogCapture log(Loggers());
  auto [id, err] = service.Create(CreateRequest("http://127.0.0.1", listener.port()), ctx);
  EXPECT_EQ(Answered(err), Err("error", "endpoint_create_failed_conflict", {{"id", "12"}}));
  EXPECT_NE(log.Text().find("Endpoint could not be stored because of conflict at"),
            std::string::npos);

  mgr->createErr = communicationmgr::newCommMgrError(communicationmgr::SystemErr,
                                                     base::Error::New("connection refused"));
  EXPECT_EQ(Answered(service.Create(CreateRequest("http://127.0.0.1", listener.port()), ctx).err),
            Err("error", "endpoint_create_failed"));
  // A refused spec never reaches the manager.
  EXPECT_EQ(Answered(service.Create(CreateRequest("http://127.0.0.1", 70000), ctx).err),
            Err("invalid_argument", "endpoint_port_not_in_range", {{"port", "70000"}}));
  EXPECT_TRUE(mgr->endpoints.empty());
}

TEST_F(EndpointsImplTest, DeleteSplitsTheIdsAndNamesThemAllInItsAnswers) {
  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(
        service
            .Create(CreateRequest("http://127.0.0." + std::to_string(i + 1), listener.port()), ctx)
            .err);
  }
  EXPECT_EQ(Answered(service.Delete({}, ctx)), Err("invalid_argument", "endpoints_empty_id_list"));
  EXPECT_EQ(Answered(service.Delete({"x", "-1", "0"}, ctx)),
            Err("invalid_argument", "endpoints_invalid", {{"ids", "x, -1, 0"}}));
  EXPECT_EQ(Answered(service.Delete({"8"}, ctx)),
            Err("not_found", "endpoints_not_found", {{"ids", "8"}}));

  plogger::LogCapture log(Loggers());
  EXPECT_FALSE(service.Delete({"1", "x", "8"}, ctx));
  EXPECT_EQ(mgr->deleteAsked, (std::vector<std::string>{"1", "8"}));
  EXPECT_EQ(mgr->endpoints.size(), 1u);
  EXPECT_NE(log.Text().find(R"("all": ["1","x","8"], "deleted": ["1"], "invalid": ["x"])"),
            std::string::npos)
      << log.Text();

  mgr->deleteErr = communicationmgr::newCommMgrError(communicationmgr::SystemErr);
  EXPECT_EQ(Answered(service.Delete({"2", "y"}, ctx)),
            Err("error", "endpoints_delete_failed", {{"ids", "2, y"}}));
}

TEST_F(EndpointsImplTest, ListFiltersAndCountsAndAFailingManagerComesFirst) {
  ASSERT_FALSE(service.Create(CreateRequest("http://127.0.0.1", listener.port()), ctx).err);
  ASSERT_FALSE(
      service.Create(CreateRequest("http://127.0.0.1", testing::ClosedLoopbackPort()), ctx).err);
  mgr->acqSpecCounts = {{"2", 3}};

  auto [all, err] = service.List(std::nullopt, ctx);
  ASSERT_FALSE(err) << Answered(err);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].Id, "1");
  EXPECT_EQ(all[0].AcqspecCount, "0");
  EXPECT_FALSE(all[0].AuthData);
  EXPECT_EQ(all[1].Status.value, "INVALID");
  EXPECT_EQ(all[1].AcqspecCount, "3");

  EndpointsFilterSpec filter;
  filter.Status = "INVALID";
  filter.PushDataFormat = "morrant";
  filter.Name = "";
  auto [invalid, invalidErr] = service.List(filter, ctx);
  ASSERT_FALSE(invalidErr) << Answered(invalidErr);
  ASSERT_EQ(invalid.size(), 1u);
  EXPECT_EQ(invalid[0].Id, "2");

  filter.Status = "enabled";
  EXPECT_EQ(Answered(service.List(filter, ctx).err),
            Err("invalid_argument", "endpoint_invalid_status_filter", {{"status", "enabled"}}));
  filter.Status.reset();
  filter.PushDataFormat = "csv";
  EXPECT_EQ(Answered(service.List(filter, ctx).err),
            Err("invalid_argument", "endpoint_invalid_push_data_format_filter",
                {{"pushdataformat", "csv"}}));

  // The manager is asked before the filter is looked at.
  mgr->getAllErr = base::Error::New("broken");
  EXPECT_EQ(Answered(service.List(filter, ctx).err), Err("error", "endpoints_list_failed"));
}

TEST_F(EndpointsImplTest, UpdateFindsOnlyTheExactIdAndRefusesTheInvalidStatus) {
  ASSERT_FALSE(service.Create(CreateRequest("http://127.0.0.1", listener.port()), ctx).err);
  EndpointsUpdateSpec update;
  update.Status = EndpointsStatusEnum("INVALID");
  EXPECT_EQ(Answered(service.Update("1", update, ctx)),
            Err("invalid_argument", "endpoint_invalid_status", {{"status", "INVALID"}}));
  update.Status = EndpointsStatusEnum("DISABLED");
  for (const char* id : {"01", "9", ""}) {
    EXPECT_EQ(Answered(service.Update(id, update, ctx)),
              Err("not_found", "endpoint_not_found", {{"id", id}}));
  }
  EXPECT_FALSE(service.Update("1", update, ctx));
  EXPECT_EQ(Only().Config.Status, dbs::EndpointStatusDisabled);
}

TEST_F(EndpointsImplTest, OnlyAnEnabledEndpointThatMovesIsProbed) {
  ASSERT_FALSE(service.Create(CreateRequest("http://127.0.0.1", listener.port()), ctx).err);
  plogger::LogCapture log(Loggers());
  const auto probes = [&] {
    const std::string text = log.Text();
    size_t n = 0;
    for (size_t at = text.find("URI reachability check failed"); at != std::string::npos;
         at = text.find("URI reachability check failed", at + 1)) {
      ++n;
    }
    return n;
  };

  EndpointsUpdateSpec same;
  same.Uri = "http://127.0.0.1";
  same.Port = std::to_string(listener.port());
  ASSERT_FALSE(service.Update("1", same, ctx));
  EXPECT_EQ(Only().Config.Status, dbs::EndpointStatusEnabled);

  EndpointsUpdateSpec closed;
  closed.Port = std::to_string(testing::ClosedLoopbackPort());
  ASSERT_FALSE(service.Update("1", closed, ctx));
  EXPECT_EQ(Only().Config.Status, dbs::EndpointStatusInvalid);
  ASSERT_TRUE(Only().Config.StatusReason);
  const std::string reason = *Only().Config.StatusReason;
  EXPECT_EQ(probes(), 1u);
  EXPECT_NE(log.Text().find(R"("Operation": "Update")"), std::string::npos);

  // Invalid stays invalid, unprobed, whatever its new address.
  EndpointsUpdateSpec moved;
  moved.Uri = "http://127.0.0.2";
  ASSERT_FALSE(service.Update("1", moved, ctx));
  EXPECT_EQ(Only().Config.Status, dbs::EndpointStatusInvalid);
  EXPECT_EQ(probes(), 1u);

  // Enabled again with an address that answers: probed, enabled, the old reason kept.
  EndpointsUpdateSpec back;
  back.Uri = "http://127.0.0.1";
  back.Port = std::to_string(listener.port());
  back.Status = EndpointsStatusEnum("ENABLED");
  ASSERT_FALSE(service.Update("1", back, ctx));
  EXPECT_EQ(Only().Config.Status, dbs::EndpointStatusEnabled);
  EXPECT_EQ(Only().Config.StatusReason, reason);
  EXPECT_EQ(probes(), 1u);
}

TEST_F(EndpointsImplTest, UpdateTellsTheManagersRefusalsApart) {
  ASSERT_FALSE(service.Create(CreateRequest("http://127.0.0.1", listener.port()), ctx).err);
  EndpointsUpdateSpec rename;
  rename.Name = "other";

  mgr->updateErr = communicationmgr::newCommMgrError(communicationmgr::AlreadyExistingClientSpecErr,
                                                     {}, {{"existingClientSpecID", "0"}});
  EXPECT_EQ(Answered(service.Update("1", rename, ctx)),
            Err("error", "endpoint_update_failed_conflict", {{"id", "1"}}));
  mgr->updateErr = communicationmgr::newCommMgrError(communicationmgr::SystemErr);
  EXPECT_EQ(Answered(service.Update("1", rename, ctx)),
            Err("error", "endpoint_update_failed", {{"id", "1"}}));
  mgr->getAnswer = communicationmgr::UnsupportedClientSpec{"stream"};
  EXPECT_EQ(Answered(service.Update("1", rename, ctx)),
            Err("error", "endpoint_update_unsupported", {{"id", "1"}}));
  EXPECT_EQ(Only().Config.Name, "ep");
}

}  // namespace
}  // namespace peldor::dwixgen::peldor::impl
