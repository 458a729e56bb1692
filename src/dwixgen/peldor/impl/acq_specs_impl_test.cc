// The acquisition-spec service over the real manager on the in-memory SQLite store of cache-only
// mode, and over a scripted manager for the failures a store cannot be made to give.
#include "dwixgen/peldor/impl/acq_specs_impl.h"

#include <gtest/gtest.h>

#include "cache/cache_test_util.h"
#include "dataaccessmgr/cachemode/cache_mode.h"
#include "dwix/util/fake_managers_test_util.h"
#include "dwixgen/peldor/impl/acq_specs_test_util.h"
#include "testing/feature_switches.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using testutil::Answer;
using testutil::Answered;
using testutil::CallBy;
using testutil::Err;
using testutil::HostSpec;

// What Answered gives for a call that succeeded, so success can be compared like any other answer.
const Answer kNone{"none", "", {}};

// Endpoints are not carried over. Members the create request left out stay left out, so the
// service fills in their defaults.
AcqSpecsUpdateSpec UpdateOf(const AcqSpecsCreateSpec& spec) {
  AcqSpecsUpdateSpec update;
  update.Counters = spec.Counters;
  update.Resources = spec.Resources;
  update.Interval = spec.Interval;
  update.Expiration = spec.Expiration;
  update.Memo_ = spec.Memo_;
  return update;
}

std::optional<AcqSpecsFilterSpec> Page(std::string page) {
  AcqSpecsFilterSpec filter;
  filter.Page = std::move(page);
  return filter;
}

// Each test gets its own manager over a fresh store. Services made by Service() share that
// manager, so what one stores is visible to Stored() and to the others.
class AcqSpecsImplTest : public ::testing::Test {
 protected:
  AcqSpecsImplTest() { testutil::UseRepositoryBundle(); }

  // A small page size lets paging be tested with a handful of specs instead of hundreds.
  AcqSpecsImpl Service(int perPage = kAcqSpecsLimitPerPage) {
    return AcqSpecsImpl(manager_, clients_, &dwix::util::GetDbsAcqSpec, perPage);
  }
  // A failed create marks the test as failed but does not stop it; the caller then goes on with an
  // empty id.
  std::string MustCreate(AcqSpecsImpl& service, const AcqSpecsCreateSpec& spec) {
    auto [id, err] = service.Create(spec, alice_);
    EXPECT_FALSE(err) << Answered(err);
    return id;
  }
  // Asks the manager and not the service, so the count is not cut at a page.
  size_t Stored() {
    auto [all, err] = manager_->RetrieveAll();
    EXPECT_FALSE(err);
    return all.size();
  }

  std::shared_ptr<acqspecmgr::Interface> manager_ = testutil::StartManager(
      dataaccessmgr::cachemode::Start(base::Context::Background(), "OrlakAgentPlatform",
                                      cache::cachetest::FreshOptions())
          .core);
  // "1" is the only client the fake is given; tests use other ids as unknown endpoints.
  std::shared_ptr<dwix::util::testutil::FakeClientManager> clients_ =
      std::make_shared<dwix::util::testutil::FakeClientManager>(
          std::set<communicationmgr::ClientID>{"1"});
  dwixruntime::core::ExecutionContextPtr alice_ = CallBy("alice");
};

// The interval makes the request itself bad. Were it checked before the caller, the answer would
// be about the interval and not the general create failure.
TEST_F(AcqSpecsImplTest, CreateNeedsACallerBeforeItLooksAtTheRequest) {
  AcqSpecsImpl service = Service();
  AcqSpecsCreateSpec invalid = HostSpec("h1");
  invalid.Interval = 7;
  // Two ways to lack an identity: a security context without one, and no security context at all.
  for (const auto& ctx : {CallBy(""), dwixruntime::core::NewExecutionContext(nullptr, nullptr)}) {
    auto [id, err] = service.Create(invalid, ctx);
    EXPECT_EQ(Answered(err), Err("error", "acq_specs_create_failed"));
    EXPECT_EQ(id, "");
  }
  EXPECT_EQ(Stored(), 0u);
}

TEST_F(AcqSpecsImplTest, CreatedSpecsReadBackAndASecondEqualCreateIsAConflict) {
  AcqSpecsImpl service = Service();
  const std::string id = MustCreate(service, HostSpec("h1"));
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos);

  auto [info, err] = service.Get(id, alice_);
  ASSERT_FALSE(err) << Answered(err);
  EXPECT_EQ(info.Id, id);
  EXPECT_EQ(info.Status.value, "ENABLED");
  EXPECT_EQ(info.Interval, 10);
  EXPECT_EQ(info.Counters.SetId, "");
  ASSERT_EQ(info.Resources.size(), 1u);
  EXPECT_EQ(info.Resources[0].Scheme, "moid");
  EXPECT_EQ(info.Resources[0].Predicate->value, "EQUAL");

  // The second request equals the first, so it is answered with the first row's id and adds
  // nothing.
  auto [again, conflict] = service.Create(HostSpec("h1"), alice_);
  EXPECT_EQ(Answered(conflict), Err("error", "acq_specs_create_failed_conflict", {{"id", id}}));
  EXPECT_EQ(Stored(), 1u);
}

// The builder's refusal must come through with its own type, message and argument, and before
// anything is added.
TEST_F(AcqSpecsImplTest, ARefusedRequestStoresNothingAndAnswersItsCheck) {
  AcqSpecsImpl service = Service();
  AcqSpecsCreateSpec vm = HostSpec("h1");
  vm.Resources[0].Type_ = "vm";
  auto [id, err] = service.Create(vm, alice_);
  EXPECT_EQ(Answered(err),
            Err("invalid_argument", "acq_specs_invalid_resource_type", {{"rsrcType", "vm"}}));
  EXPECT_EQ(Stored(), 0u);
}

// The scripted manager returns chosen pairs of id and error, which separates the two branches
// after a failed Add: id 0 is a general failure, id 12 a conflict naming 12.
TEST_F(AcqSpecsImplTest, AStoreFailureWithoutARowIdIsNoConflict) {
  auto scripted = std::make_shared<dwix::util::testutil::ScriptedAcqSpecManager>();
  AcqSpecsImpl service(scripted, clients_);

  scripted->addAnswer = {0, base::Error::New("connection refused")};
  auto [id, err] = service.Create(HostSpec("h1"), alice_);
  EXPECT_EQ(Answered(err), Err("error", "acq_specs_create_failed"));

  scripted->addAnswer = {12, base::Error::New("duplicate key")};
  auto [dupId, dup] = service.Create(HostSpec("h1"), alice_);
  EXPECT_EQ(Answered(dup), Err("error", "acq_specs_create_failed_conflict", {{"id", "12"}}));

  // Both requests passed the checks and reached the manager, and the first carried the caller's
  // name as its creator.
  ASSERT_EQ(scripted->added.size(), 2u);
  EXPECT_EQ(scripted->added[0].UserID, "alice");
}

TEST_F(AcqSpecsImplTest, IdsThatDoNotReadAreRefusedByEveryOperation) {
  AcqSpecsImpl service = Service();
  const AcqSpecsUpdateSpec update = UpdateOf(HostSpec("h1"));
  // Covers letters, zero, a negative number, a leading space and a fraction: an id must be a plain
  // positive integer. Each operation answers with its own message but the same error type.
  for (const std::string id : {"abc", "0", "-3", " 1", "1.5"}) {
    EXPECT_EQ(Answered(service.Delete(id, alice_)),
              Err("invalid_argument", "acq_specs_delete_id_invalid", {{"id", id}}));
    EXPECT_EQ(Answered(service.Get(id, alice_).err),
              Err("invalid_argument", "acq_specs_get_id_invalid", {{"id", id}}));
    EXPECT_EQ(Answered(service.Update(id, update, alice_)),
              Err("invalid_argument", "acq_specs_update_id_invalid", {{"id", id}}));
  }
  // The empty id is caught before parsing and so has a different message, without an argument.
  EXPECT_EQ(Answered(service.Update("", update, alice_)),
            Err("invalid_argument", "acq_specs_empty_id"));
}

// Update does not look into the cause of a store failure, so an id without a row gives a general
// error there.
TEST_F(AcqSpecsImplTest, UnknownIdsAreNotFoundExceptForUpdate) {
  AcqSpecsImpl service = Service();
  EXPECT_EQ(Answered(service.Delete("999", alice_)),
            Err("not_found", "acq_specs_delete_not_found", {{"id", "999"}}));
  EXPECT_EQ(Answered(service.Get("999", alice_).err),
            Err("not_found", "acq_specs_get_not_found", {{"id", "999"}}));
  EXPECT_EQ(Answered(service.Update("999", UpdateOf(HostSpec("h1")), alice_)),
            Err("error", "acq_specs_update_failed"));
}

// Alice creates the spec, and Bob, who has no tie to it, may read, replace and delete it.
TEST_F(AcqSpecsImplTest, AnyCallerChangesAndDeletesAnySpec) {
  AcqSpecsImpl service = Service();
  AcqSpecsCreateSpec spec = HostSpec("h1");
  spec.Interval = 60;
  spec.Memo_ = "first";
  const std::string id = MustCreate(service, spec);
  const auto bob = CallBy("bob");

  // This update names neither interval nor memo, while the stored spec has 60 and "first"; both
  // must fall back to their defaults.
  AcqSpecsUpdateSpec update = UpdateOf(HostSpec("h2"));
  EXPECT_EQ(Answered(service.Update(id, update, bob)), kNone);
  auto [info, err] = service.Get(id, bob);
  ASSERT_FALSE(err);
  // The update replaces the whole spec: what it leaves out is not kept from before.
  EXPECT_EQ(info.Interval, 10);
  EXPECT_EQ(info.Memo_, "");
  EXPECT_EQ(info.Resources[0].IdValue, "h2");

  // Missing counters reach the builder as a null pointer and missing resources as an empty list.
  // Each is refused, so an update cannot be used to change just one part.
  AcqSpecsUpdateSpec noCounters = update;
  noCounters.Counters.reset();
  EXPECT_EQ(Answered(service.Update(id, noCounters, bob)),
            Err("invalid_argument", "acq_specs_empty_counter_spec"));
  AcqSpecsUpdateSpec noResources = update;
  noResources.Resources.reset();
  EXPECT_EQ(Answered(service.Update(id, noResources, bob)),
            Err("invalid_argument", "acq_specs_invalid_resource_no_fcr"));

  // The refused updates left the row in place, so the delete still finds it; afterwards it is gone
  // for Alice too.
  EXPECT_EQ(Answered(service.Delete(id, bob)), kNone);
  EXPECT_EQ(Answered(service.Get(id, alice_).err),
            Err("not_found", "acq_specs_get_not_found", {{"id", id}}));
}

// Five specs at two to a page make pages of 2, 2 and 1. Following Next from page to page must give
// every id once, in the order of creation.
TEST_F(AcqSpecsImplTest, ListPagesByTheLastIdOfAFullPage) {
  AcqSpecsImpl service = Service(2);
  std::vector<std::string> ids;
  for (const char* host : {"h1", "h2", "h3", "h4"})
    ids.push_back(MustCreate(service, HostSpec(host)));
  // A spec with this memo is listed like any other.
  AcqSpecsCreateSpec internal = HostSpec("h5");
  internal.Memo_ = "tuvora-qel-internal;cache";
  ids.push_back(MustCreate(service, internal));

  std::vector<std::string> listed;
  std::optional<AcqSpecsFilterSpec> filter;
  int pages = 0;
  while (true) {
    auto [page, err] = service.List(filter, alice_);
    ASSERT_FALSE(err) << Answered(err);
    ++pages;
    for (const AcqSpecsInfo& info : page.AcqSpecs) listed.push_back(info.Id);
    if (page.AcqSpecs.size() == 2u) {
      EXPECT_EQ(page.Next, page.AcqSpecs.back().Id);
    } else {
      EXPECT_FALSE(page.Next);
    }
    if (!page.Next) break;
    filter = Page(*page.Next);
  }
  EXPECT_EQ(listed, ids);
  EXPECT_EQ(pages, 3);

  // A marker past the last id is no error: it gives an empty page without a Next.
  auto [beyond, beyondErr] = service.List(Page("100000"), alice_);
  EXPECT_FALSE(beyondErr);
  EXPECT_TRUE(beyond.AcqSpecs.empty());
  EXPECT_FALSE(beyond.Next);

  // Neither the status nor the endpoint narrows the result: the answer is the ordinary first page
  // of two, starting with the first spec.
  AcqSpecsFilterSpec onlyStatus;
  onlyStatus.Status = AcqSpecsStatusEnum("EXPIRED");
  onlyStatus.Endpoints = std::vector<std::string>{"1"};
  auto [unfiltered, unfilteredErr] = service.List(onlyStatus, alice_);
  EXPECT_FALSE(unfilteredErr);
  ASSERT_EQ(unfiltered.AcqSpecs.size(), 2u);
  EXPECT_EQ(unfiltered.AcqSpecs[0].Id, ids[0]);

  // An empty page string is present but does not parse, so it is refused, whereas a filter without
  // a page starts from the beginning.
  for (const char* bad : {"-1", "0", "x", ""}) {
    EXPECT_EQ(Answered(service.List(Page(bad), alice_).err),
              Err("invalid_argument", "acq_specs_invalid_page"))
        << bad;
  }
}

// The same request is sent with the switch on and then off. The fake knows neither 5 nor 7, so
// with the switch on no usable endpoint remains and the create is refused, naming both.
TEST_F(AcqSpecsImplTest, EndpointsCountOnlyWithTheSwitchOn) {
  AcqSpecsImpl service = Service();
  AcqSpecsCreateSpec spec = HostSpec("h1");
  spec.Endpoints = std::vector<std::string>{"5", "7"};
  {
    // The inner block ends this object before the one for the off state is made, so the two
    // settings never overlap.
    testing::FeatureSwitches on(true);
    auto [id, err] = service.Create(spec, alice_);
    EXPECT_EQ(Answered(err),
              Err("invalid_argument", "acq_specs_invalid_endpoints", {{"endpoints", "5, 7"}}));
    EXPECT_EQ(Stored(), 0u);
  }
  testing::FeatureSwitches off(false);
  const std::string id = MustCreate(service, spec);
  auto [info, err] = service.Get(id, alice_);
  ASSERT_FALSE(err);
  // With the switch off the create succeeds, and the endpoints are dropped instead of being
  // stored.
  EXPECT_FALSE(info.Endpoints);
}

}  // namespace
}  // namespace peldor::dwixgen::peldor::impl
