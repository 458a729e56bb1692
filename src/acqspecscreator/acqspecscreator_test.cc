// The default-spec creator in the agent environment, with a provider manager and an
// acquisition-spec manager the tests control, on a fake clock, in a working directory of its own
// that holds the template files.
#include "acqspecscreator/acqspecscreator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "acqspecscreator/logger.h"
#include "acqspecscreator/providers_sync.h"
#include "base/errors/panic.h"
#include "plogger/log_capture.h"
#include "testing/eventually.h"
#include "testing/failing_inventory.h"
#include "testing/log_lines.h"
#include "testing/spec_creation_fakes.h"
#include "testing/temp_dir.h"

namespace peldor::acqspecscreator {
namespace {

using namespace std::chrono_literals;
using peldor::testing::Eventually;
using peldor::testing::HostProvider;
using peldor::testing::LinesOf;

// The environment name under which the creator runs; the same name in lower case is expected not
// to match.
constexpr const char* kAgentEnv = "OrlakAgentPlatform";

// With a host to fill in; with a host among other resources, the first filled and the second
// left alone; without a host, copied unchanged.
constexpr const char* kTemplates = R"([
 {"counters": {"cidmid": {"cid": "cpu.capacity.usage.HOST"}},
  "resources": [{"rsrc_id": {"rsrc_type": "HOST", "id_value": "", "scheme": "moid"},
                 "query_predicate": "EQUAL"}],
  "interval": 20, "expiration": 4102444800, "memo": "host cpu"},
 {"counters": {"cidmid": {"cid": "mem.capacity.usage.HOST", "mid": 3, "IsMidSet": true}},
  "resources": [{"rsrc_id": {"rsrc_type": "VM", "id_value": "", "scheme": "moid"},
                 "query_predicate": "ALL"},
                {"rsrc_id": {"rsrc_type": "HOST", "id_value": "", "scheme": "name"},
                 "query_predicate": ""},
                {"rsrc_id": {"rsrc_type": "HOST", "id_value": "host-9", "scheme": "moid"},
                 "query_predicate": "EQUAL"}],
  "interval": 30, "expiration": 4102444800, "memo": "vms of host"},
 {"counters": {"cidmid": {"cid": "net.throughput.usage.DVS"}},
  "resources": [{"rsrc_id": {"rsrc_type": "DVS", "id_value": "dvs-1", "scheme": "moid"},
                 "query_predicate": "EQUAL"}],
  "interval": 60, "expiration": 4102444800, "memo": "switch"}
])";

// Runs the test inside a fresh working directory, where the creator looks for its templates.
class WorkingDirectory {
 public:
  // The working directory belongs to the whole process, so two of these must not be alive in
  // different threads at once.
  WorkingDirectory() : previous_(std::filesystem::current_path()) {
    std::filesystem::create_directories(dir_.File("resources/acqspecs"));
    std::filesystem::current_path(dir_.path());
  }
  // Restores the old directory in the destructor body, before dir_ is destroyed, so the process is
  // no longer inside the temporary directory when that goes.
  ~WorkingDirectory() { std::filesystem::current_path(previous_); }

  void Write(const std::string& name, const std::string& content) const {
    std::ignore = dir_.Write("resources/acqspecs/" + name, content);
  }

 private:
  peldor::testing::TempDir dir_;
  std::filesystem::path previous_;
};

// The member order matters: handle_ comes last and is destroyed first, which joins the creator's
// threads while the clock, the fakes and the log capture they use still exist. The destructor body
// cancels the context before that.
class CreatorTest : public ::testing::Test {
 protected:
  CreatorTest() {
    std::tie(ctx_, cancel_) = base::WithCancel(base::Context::Background());
    // A valid template file is in place for every test; a test that needs another one overwrites
    // or removes it before starting the creator.
    dir_.Write("acqspecs.json", kTemplates);
  }
  ~CreatorTest() override { cancel_(); }

  // A complete configuration that passes the start-up check. Without a provider id of "onprem" no
  // appliance client runs, and without getters the template file in the working directory is read.
  Config AgentConfig() {
    Config c;
    c.IntervalInSeconds = 60;
    c.RuntimeEnv = kAgentEnv;
    c.AcqSpecMgr = specs_;
    c.ProviderManager = providers_;
    c.SltsaHelper = std::make_shared<inventorytest::FailingApplianceHelper>();
    c.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
    c.Clock = &clock_;
    return c;
  }

  // Starts the creator and waits until its timer is armed.
  void Start(Config c) {
    // Tests must not advance the clock before the timer is armed: the period would then count from
    // the later time and the expected pass would not come.
    handle_ = StartAcquisitionSpecsSythesis(ctx_, c);
    clock_.BlockUntilPending(1);
  }

  // One period passes; returns once the pass it started has ended and the timer is armed again.
  void RunPass() {
    // The creator asks the provider manager for its list once per pass, so the call count is the
    // number of passes. The timer is re-armed only after a pass returns, which makes the second
    // wait a sign that the additions and deletions of that pass are finished.
    const int before = providers_->Calls();
    clock_.Advance(60s);
    clock_.BlockUntilPending(1);
    ASSERT_EQ(providers_->Calls(), before + 1);
  }

  // The spec ids added for each provider, in order.
  std::vector<dbs::DbID> IdsFor(const std::string& host) const {
    // Looks at what the manager still holds, so deleted specs drop out and a provider whose copies
    // are gone gives an empty list.
    std::vector<dbs::DbID> ids;
    for (const dbs::AcqSpec& s : specs_->Held()) {
      if (s.Memo != "switch" && HostOf(s) == host) ids.push_back(s.Id);
    }
    return ids;
  }

  // Takes the first "HOST" resource, the same one the creator fills in. For a "vms of host" copy
  // made for host-1 this gives "host-1", not the "host-9" further down. The spec must have a
  // resource list.
  static std::string HostOf(const dbs::AcqSpec& s) {
    for (const auto& r : *s.Resources) {
      if (r.RsrcId.RsrcType == "HOST") return r.RsrcId.IdValue;
    }
    return "";
  }

  WorkingDirectory dir_;
  plogger::LogCapture log_{Loggers()};
  base::FakeClock clock_;
  std::shared_ptr<peldor::testing::ListedProviders> providers_ =
      std::make_shared<peldor::testing::ListedProviders>();
  std::shared_ptr<peldor::testing::NumberingAcqSpecManager> specs_ =
      std::make_shared<peldor::testing::NumberingAcqSpecManager>();
  base::Context ctx_;
  base::CancelFunc cancel_;
  Handle handle_;
};

TEST_F(CreatorTest, OutsideTheAgentEnvironmentNothingStartsAndNoFileIsRead) {
  // With the file gone, an attempt to read it would panic and fail the test. The configuration
  // below has no managers either, so it also shows that the environment is checked before the
  // missing members.
  std::filesystem::remove("resources/acqspecs/acqspecs.json");
  for (const char* env : {"", "orlakagentplatform"}) {
    Config c;
    c.RuntimeEnv = env;
    Handle h = StartAcquisitionSpecsSythesis(ctx_, c);
    EXPECT_TRUE(h.Shutdown().IsClosed()) << env;
  }
  EXPECT_EQ(clock_.PendingAlarms(), 0u);
}

TEST_F(CreatorTest, MissingMembersStopStartUp) {
  Config c = AgentConfig();
  // One absent member is enough, and the appliance helper is required even though this
  // configuration does not select "onprem".
  c.SltsaHelper = nullptr;
  EXPECT_THROW(std::ignore = StartAcquisitionSpecsSythesis(ctx_, c), base::Panic);
  EXPECT_NE(
      log_.Text().find("Error: Arguments cannot be nil, interface implementations cannot be nil"),
      std::string::npos);
}

TEST_F(CreatorTest, TheFirstPassComesOnePeriodAfterTheStart) {
  const struct {
    int interval;
    base::Duration period;
  } cases[] = {{0, 120s}, {30, 30s}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    // Each case has its own clock and provider list, so alarms and calls count from zero. They are
    // declared before the handle, which is therefore destroyed first and joins its threads while
    // they still exist.
    base::FakeClock clock;
    auto providers = std::make_shared<peldor::testing::ListedProviders>();
    Config config = AgentConfig();
    config.IntervalInSeconds = c.interval;
    config.ProviderManager = providers;
    config.Clock = &clock;
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    Handle h = StartAcquisitionSpecsSythesis(ctx, config);
    EXPECT_TRUE(h.Shutdown().IsClosed()) << "nothing to undo without the appliance client";
    clock.BlockUntilPending(1);
    // One second short of the period, at 119 s or 29 s, the alarm must still be pending and no
    // pass may have run; the next second brings the first one.
    clock.Advance(c.period - 1s);
    EXPECT_EQ(clock.PendingAlarms(), 1u);
    EXPECT_EQ(providers->Calls(), 0);
    clock.Advance(1s);
    clock.BlockUntilPending(1);
    EXPECT_EQ(providers->Calls(), 1);
    cancel();
  }
}

TEST_F(CreatorTest, RefreshRequestsDuringAPassGiveOneMorePass) {
  // The creator is driven directly with a channel of the test's own, so requests left in the
  // process-wide channel cannot add passes. The template list is empty because only the number of
  // passes matters.
  acquisitionSpecsSythesis creator(
      60s, specs_, providers_, std::make_shared<AcqSpecGetterFromFile>(std::vector<dbs::AcqSpec>{}),
      util::recoverable::OnPanicRecoverSilently, clock_);
  base::Chan<std::monostate> refresh(1);
  // Keeps a pass inside its call for the provider list until Release, so requests can be sent
  // while it is certainly running.
  providers_->Hold();
  std::jthread task([&] { creator.periodicProvidersFetcher(ctx_, refresh); });
  ASSERT_TRUE(refresh.TrySend({}));
  ASSERT_TRUE(Eventually([&] { return providers_->Calls() == 1; }));
  // The running pass has already taken the first request, so the buffer of one is free again: this
  // request fills it and the next two are turned away.
  EXPECT_TRUE(refresh.TrySend({}));
  EXPECT_FALSE(refresh.TrySend({}));
  EXPECT_FALSE(refresh.TrySend({}));
  providers_->Release();
  // The second pass serves the one buffered request. It is held as well, hence the second Release
  // further down.
  ASSERT_TRUE(Eventually([&] { return providers_->Calls() == 2; }));
  EXPECT_EQ(refresh.Len(), 0u) << "no request is left for a third pass";
  providers_->Release();
  // Needed before the end of the test body, where the jthread joins: the loop ends only with its
  // context, and the fixture cancels later than that.
  cancel_();
}

TEST_F(CreatorTest, EveryProviderGetsACopyOfEveryTemplate) {
  providers_->Set({HostProvider("host-1"), HostProvider("host-2")});
  Start(AgentConfig());
  RunPass();

  const std::vector<dbs::AcqSpec> offered = specs_->Offered();
  // Two providers times three templates. The offers come provider by provider in list order, and
  // within a provider in template order.
  ASSERT_EQ(offered.size(), 6u);
  const std::vector<std::string> memos = {"host cpu", "vms of host", "switch"};
  // For example, i = 4 is the second template for the second provider: "vms of host" with host-2
  // filled in.
  for (std::size_t i = 0; i < offered.size(); ++i) {
    const std::string host = i < 3 ? "host-1" : "host-2";
    const dbs::AcqSpec& s = offered[i];
    EXPECT_EQ(s.Memo, memos[i % 3]) << i;
    const auto& r = *s.Resources;
    switch (i % 3) {
      case 0:
        EXPECT_EQ(r[0], (dbs::ResourceIdSpec{{"HOST", host, "moid"}, "EQUAL"})) << i;
        break;
      case 1:
        EXPECT_EQ(r[0], (dbs::ResourceIdSpec{{"VM", "", "moid"}, "ALL"})) << i;
        EXPECT_EQ(r[1], (dbs::ResourceIdSpec{{"HOST", host, "name"}, ""})) << i;
        EXPECT_EQ(r[2], (dbs::ResourceIdSpec{{"HOST", "host-9", "moid"}, "EQUAL"})) << i;
        EXPECT_EQ(s.Counters.Cidmid, (dbs::AcqSpecCidMid{"mem.capacity.usage.HOST", 3, true}));
        break;
      default:
        EXPECT_EQ(r[0], (dbs::ResourceIdSpec{{"DVS", "dvs-1", "moid"}, "EQUAL"})) << i;
    }
  }

  const std::string log = log_.Text();
  const auto inserted = LinesOf(log, "AcqSpec inserted into acqspecmgr");
  // Six offers give five insertions. The "switch" template has no host to fill in, so its copy for
  // host-2 equals the one made for host-1 and is refused as a duplicate.
  ASSERT_EQ(inserted.size(), 5u) << log;
  // The creator logs the spec after adding it, and by then the copy already carries the id it was
  // given.
  EXPECT_NE(inserted[0].find(R"("acq_spec": {"id":1,)"), std::string::npos) << inserted[0];
  EXPECT_TRUE(inserted[0].ends_with(R"(, "id": 1})")) << inserted[0];
  const auto refused = LinesOf(log, "Failed to add acquisition spec to acqspecmgr");
  ASSERT_EQ(refused.size(), 1u) << log;
  EXPECT_NE(refused[0].find("duplicate key value"), std::string::npos) << refused[0];
  EXPECT_NE(refused[0].find(R"("memo":"switch")"), std::string::npos) << refused[0];

  // The refused "switch" copy was recorded for host-2 with id 0, so this pass finds all six
  // settled and offers nothing.
  RunPass();
  EXPECT_EQ(specs_->Offered().size(), 6u) << "a duplicate counts as done";
}

TEST_F(CreatorTest, CopiesOfAProviderThatLeftAreDeletedUntilTheyAreGone) {
  providers_->Set({HostProvider("host-1"), HostProvider("host-2")});
  Start(AgentConfig());
  RunPass();
  // Taken while host-2 is still listed, since the deletions below remove these specs from the
  // manager.
  const std::vector<dbs::DbID> host2 = IdsFor("host-2");
  ASSERT_EQ(host2.size(), 2u);
  specs_->FailDeletion(host2[1]);

  providers_->Set({HostProvider("host-1")});
  RunPass();
  // Both deletions are tried in one pass: the failure of one does not keep the other from being
  // attempted.
  EXPECT_EQ(specs_->DeleteCalls(), host2) << "the switch copy host-2 was refused is not its own";
  EXPECT_EQ(LinesOf(log_.Text(), "AcqSpec deleted from acqspecmgr").size(), 1u);
  const auto failed = LinesOf(log_.Text(), "Failed to delete acquisition spec from acqspecmgr");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find(R"("acq_spec_id": )" + std::to_string(host2[1])), std::string::npos)
      << failed[0];

  // The failing copy is tried again in each of these two passes, then deleted in the first pass
  // after AllowDeletion. The last pass finds nothing left. That makes one call for host2[0] and
  // four for host2[1].
  RunPass();
  RunPass();
  specs_->AllowDeletion(host2[1]);
  RunPass();
  RunPass();
  EXPECT_EQ(specs_->DeleteCalls(),
            (std::vector<dbs::DbID>{host2[0], host2[1], host2[1], host2[1], host2[1]}));
  EXPECT_EQ(specs_->Offered().size(), 6u) << "host-1 was not given copies again";
}

TEST_F(CreatorTest, AReturningProviderGetsNewCopies) {
  providers_->Set({HostProvider("host-1"), HostProvider("host-2")});
  Start(AgentConfig());
  RunPass();
  // Both deletions succeed in this pass, so the creator forgets host-2 altogether and treats its
  // return as that of a new provider.
  providers_->Set({HostProvider("host-1")});
  RunPass();
  ASSERT_TRUE(IdsFor("host-2").empty());

  providers_->Set({HostProvider("host-1"), HostProvider("host-2")});
  RunPass();
  EXPECT_EQ(IdsFor("host-2").size(), 2u);
  // Six offers from the first pass and three for the returned host-2, one of them the "switch"
  // copy that is refused once more.
  EXPECT_EQ(specs_->Offered().size(), 9u);
}

TEST_F(CreatorTest, AFailedAdditionIsTriedAgainAtTheNextPass) {
  // Makes the manager refuse "vms of host" exactly once, so the same offer succeeds at the next
  // pass.
  bool refused = false;
  specs_->Refuse([&](const dbs::AcqSpec& s) {
    if (refused || s.Memo != "vms of host") return false;
    refused = true;
    return true;
  });
  providers_->Set({HostProvider("host-1")});
  Start(AgentConfig());
  RunPass();
  EXPECT_EQ(IdsFor("host-1").size(), 1u);

  RunPass();
  EXPECT_EQ(IdsFor("host-1").size(), 2u);
  // Three offers in the first pass and only the refused one in the second; templates already
  // settled are not offered again. The third pass adds none.
  EXPECT_EQ(specs_->Offered().size(), 4u);
  RunPass();
  EXPECT_EQ(specs_->Offered().size(), 4u);
}

TEST_F(CreatorTest, ALeavingProviderDeletesOnlyTheIdsItsOwnAdditionsGave) {
  // host-2 is alone at first, so the "switch" spec is stored on its behalf. host-1 arrives later
  // and has its own "switch" copy refused, which leaves it only two ids to delete.
  providers_->Set({HostProvider("host-2")});
  Start(AgentConfig());
  RunPass();
  providers_->Set({HostProvider("host-2"), HostProvider("host-1")});
  RunPass();
  const std::vector<dbs::DbID> host1 = IdsFor("host-1");
  ASSERT_EQ(host1.size(), 2u);

  providers_->Set({HostProvider("host-2")});
  RunPass();
  EXPECT_EQ(specs_->DeleteCalls(), host1) << "the switch spec belongs to host-2";
}

TEST_F(CreatorTest, AFailingTemplateReadSkipsThePass) {
  class FailingGetter final : public AcqSpecGetterInterface {
   public:
    base::Result<std::vector<dbs::AcqSpec>> GetLatestAcqSpecs() override {
      return {{}, base::Error::New("templates unavailable")};
    }
  };
  Config c = AgentConfig();
  c.AcqSpecsGetter = std::make_shared<FailingGetter>();
  providers_->Set({HostProvider("host-1")});
  Start(c);
  // The provider list is fetched before the templates, so the pass still counts as one call, and
  // the timer is armed again after the failure.
  RunPass();
  EXPECT_TRUE(specs_->Offered().empty());
  EXPECT_NE(log_.Text().find("Failed to get latest acquisition specs"), std::string::npos);
  EXPECT_NE(log_.Text().find("templates unavailable"), std::string::npos);
}

TEST_F(CreatorTest, TemplateFilesThatCannotBeUsedStopStartUp) {
  // The general templates are read before the appliance's. The first case therefore needs a valid
  // acqspecs.json to get as far as the missing appliance file, while the second already fails on
  // an object where an array is expected.
  const struct {
    const char* onpremTemplates;  // nullptr: no file
    const char* templates;
    const char* failure;
  } cases[] = {
      {nullptr, kTemplates, "Unable to read acquisition specs json file"},
      {"[]", R"({"memo": "one spec, not a list"})",
       "Could not marshal acqspecs data into []dbs.AcqSpec"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    // Clears what an earlier case may have written; removing a file that does not exist is not an
    // error.
    std::filesystem::remove("resources/acqspecs/sltsaacqspecs.json");
    if (c.onpremTemplates != nullptr) dir_.Write("sltsaacqspecs.json", c.onpremTemplates);
    dir_.Write("acqspecs.json", c.templates);
    Config config = AgentConfig();
    config.OapProviderID = "onprem";
    EXPECT_THROW(std::ignore = StartAcquisitionSpecsSythesis(ctx_, config), base::Panic);
    EXPECT_NE(log_.Text().find(c.failure), std::string::npos) << log_.Text();
  }
}

// The appliance client stand-in: records what it is given and closes the shutdown signal once
// the creator's context has ended and then the deletion context too.
struct ApplianceCall {
  std::mutex mu;
  std::vector<dbs::AcqSpec> specs;
  bool deletionsEnded = false;
};

TEST_F(CreatorTest, TheApplianceClientGetsItsTemplatesAndSaysWhenItIsDone) {
  dir_.Write("sltsaacqspecs.json", R"([{"counters": {"cidmid": {"cid": "cpu.capacity.usage.HOST"}},
    "resources": [{"rsrc_id": {"rsrc_type": "HOST", "id_value": "host-7", "scheme": "moid"},
                   "query_predicate": "EQUAL"}], "interval": 20, "memo": "appliance"}])");
  auto call = std::make_shared<ApplianceCall>();
  // The function is a global shared by all tests, so the original goes back at the end. The
  // creator copies it at start-up, so the replacement has to be in place before Start.
  const HandleSltsaAcqSpecsFunc original = funcHandleSltsaAcqSpecs;
  funcHandleSltsaAcqSpecs = [call](const base::Context& ctx, const base::Context& deletionCtx,
                                   std::shared_ptr<slthelper::SLTSAHelper>,
                                   std::vector<dbs::AcqSpec> specs,
                                   util::recoverable::ActionOnPanic, base::DoneSignal shutdown) {
    {
      std::lock_guard lock(call->mu);
      call->specs = std::move(specs);
    }
    // The two waits follow the order of a real shutdown: the creator's context ends first, and the
    // deletion context stays open until it is ended separately.
    ctx.Wait();
    deletionCtx.Wait();
    {
      std::lock_guard lock(call->mu);
      call->deletionsEnded = true;
    }
    shutdown.Close();
  };
  Config c = AgentConfig();
  c.OapProviderID = "onprem";
  Start(c);
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(call->mu);
    return call->specs.size() == 1;
  }));
  EXPECT_EQ(call->specs[0].Memo, "appliance");
  EXPECT_FALSE(handle_.Shutdown().IsClosed());

  // Cancelling releases only the first wait. The deletion context does not descend from ctx_, so
  // without EndDeletions the wait for Shutdown would not return.
  cancel_();
  handle_.EndDeletions();
  EXPECT_TRUE(handle_.Shutdown().Wait());
  // Assigning an empty handle destroys the old state and joins the appliance thread, so the flag
  // can be read below without the lock.
  handle_ = {};
  EXPECT_TRUE(call->deletionsEnded);
  funcHandleSltsaAcqSpecs = original;
}

TEST(AcqSpecsGetterFromFile, ReadsStoredSpecsWithTheirUntaggedFields) {
  // The endpoint ids are stored as the keys of an object, so {"7": {}} decodes to the set holding
  // 7. The zero counter_set and the false Internal equal the defaults and are not set in the
  // expected record.
  std::istringstream in(R"([{"id": 4, "counters": {"cidmid": {"cid": "c", "mid": 2,
    "IsMidSet": true}, "counter_set": 0}, "resources": [], "interval": 10, "expiration": 99,
    "memo": "m", "UserID": "u", "EndpointSpecIDs": {"7": {}}, "CreatedAt": 5, "ModifiedAt": 6,
    "Internal": false}])");
  auto getter = NewAcqSpecsGetterFromFile(in);
  // The second round shows that the specs were kept: the stream was used up when the getter was
  // made.
  for (int i = 0; i < 2; ++i) {
    auto [specs, err] = getter->GetLatestAcqSpecs();
    ASSERT_FALSE(err);
    ASSERT_EQ(specs.size(), 1u);
    dbs::AcqSpec want;
    want.Id = 4;
    want.Counters.Cidmid = {"c", 2, true};
    want.Resources = std::vector<dbs::ResourceIdSpec>{};
    want.IntervalSecs = 10;
    want.Expiration = 99;
    want.Memo = "m";
    want.UserID = "u";
    want.EndpointSpecIDs = std::set<dbs::DbID>{7};
    want.CreatedAt = 5;
    want.ModifiedAt = 6;
    EXPECT_EQ(specs[0], want);
  }
}

}  // namespace
}  // namespace peldor::acqspecscreator
