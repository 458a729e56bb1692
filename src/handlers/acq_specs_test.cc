/*
 * Runs createAcqSpec and listAcqSpecs against a fake manager and checks three things together: the
 * answer, the HTTP status derived from the error, and what was logged. The log capture has to
 * exist before the call under test, since it is read right after it.
 */
#include "handlers/acq_specs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acqspecmgr/unused_manager_test_util.h"
#include "acqspecmgr/validation.h"
#include "base/http/status_error.h"
#include "handlers/logger.h"
#include "plogger/log_capture.h"
#include "testing/log_lines.h"

namespace peldor::handlers {
namespace {

namespace models = rest::models;

// Overrides just the two operations the handlers use and inherits the rest. Tests set the error
// fields to make an operation fail.
class FakeManager final : public acqspecmgr::testutil::UnusedManager {
 public:
  base::Result<dbs::DbID> Add(dbs::AcqSpec& spec) override {
    // Recorded before the error is considered, so an empty `added` proves that Add was not called
    // at all, not merely that it failed.
    added.push_back(spec);
    if (addErr) return {0, addErr};
    return {42, {}};
  }
  base::Result<std::vector<dbs::AcqSpec>> RetrieveAll() override {
    if (retrieveErr) return {{}, retrieveErr};
    return {stored, {}};
  }

  std::vector<dbs::AcqSpec> added;
  base::Error addErr;
  std::vector<dbs::AcqSpec> stored;
  base::Error retrieveErr;
};

// The smallest spec these tests need to pass both validation and conversion: one counter without a
// MID, a 60-second interval and one VM resource. Tests copy it and spoil a single part, so a
// failure can be traced to that part.
models::AcqSpec ValidSpec() {
  models::AcqSpec spec;
  spec.Counters = models::CounterSpec{
      .CidMid = models::CidMid{.Cid = models::CID("cpu.usage"), .Mid = {}}, .SetId = {}};
  spec.Interval = 60;
  spec.Resources = std::vector<std::optional<models::RsrcID>>{models::RsrcID{
      .IdValue = "vm-1", .Key = {}, .Predicate = {}, .Scheme = {}, .Type = models::RsrcType("VM")}};
  return spec;
}

// Covers the refusals that happen before conversion: a missing body, an id chosen by the caller
// and a null among the resources.
TEST(CreateAcqSpecTest, RefusedSpecsAreConflictsAndReachNoManager) {
  models::AcqSpec withId = ValidSpec();
  withId.Id = models::ID("5");
  models::AcqSpec nullResource = ValidSpec();
  // The valid resource stays in front, so the refusal shows that validation looks past the first
  // entry.
  nullResource.Resources->push_back(std::nullopt);
  const struct {
    const models::AcqSpec* body;
    std::string want;
  } cases[] = {
      {nullptr, "Client supplied invalid AcqSpec: AcqSpec is Empty"},
      {&withId, "Client supplied invalid AcqSpec: AcqSpec ID should be empty"},
      {&nullResource, "Client supplied invalid AcqSpec: Invalid Resource - Resource is null"},
  };
  for (const auto& c : cases) {
    FakeManager manager;
    plogger::LogCapture log(Loggers());
    const base::Error err = createAcqSpec(manager, c.body).err;
    EXPECT_EQ(err.Text(), c.want);
    EXPECT_EQ(base::http::StatusOf(err), 409) << c.want;
    EXPECT_TRUE(manager.added.empty()) << c.want;
    // A refusal is the caller's mistake and must leave no trace in the log, unlike the server
    // errors tested below.
    EXPECT_EQ(log.Text(), "") << c.want;
  }
}

TEST(CreateAcqSpecTest, AValidSpecIsStoredWithoutUser) {
  FakeManager manager;
  const models::AcqSpec body = ValidSpec();
  auto [id, err] = createAcqSpec(manager, &body);
  ASSERT_FALSE(err) << err.Text();
  // The fake's 42 comes back as text.
  EXPECT_EQ(id.Id.value, "42");
  ASSERT_EQ(manager.added.size(), 1u);
  const dbs::AcqSpec& stored = manager.added[0];
  // The body carries no id, so the spec reaches the manager with 0, and the id answered comes from
  // Add's result, not from the spec.
  EXPECT_EQ(stored.Id, 0);
  EXPECT_EQ(stored.UserID, "");
  EXPECT_EQ(stored.IntervalSecs, 60);
  EXPECT_EQ(stored.Counters.Cidmid.CID, "cpu.usage");
  ASSERT_TRUE(stored.Resources);
  ASSERT_EQ(stored.Resources->size(), 1u);
  EXPECT_EQ((*stored.Resources)[0].RsrcId.String(), "<VM,vm-1,>");
}

// Separates failures after validation from refusals: all of these must give 500 and an error line
// in the log.
TEST(CreateAcqSpecTest, ConversionAndManagerFailuresAreServerErrors) {
  models::AcqSpec badMid = ValidSpec();
  // "x" passes validation because the MID is first parsed as a number during conversion.
  badMid.Counters->CidMid->Mid = models::MID("x");
  const models::AcqSpec valid = ValidSpec();
  const struct {
    const models::AcqSpec* body;
    base::Error addErr;
    std::string want;
    std::string logged;
  } cases[] = {
      {&badMid,
       {},
       R"(strconv.ParseInt: parsing "x": invalid syntax)",
       "Invalid parameters in AcqSpec"},
      // A refusal by the manager's own checks is still the manager's failure.
      {&valid, acqspecmgr::newAcqSpecError("Invalid Resource Type(s)"), "Invalid Resource Type(s)",
       "AcqSpecManager could not store acqSpec"},
      {&valid, base::Error::New("store down"), "store down",
       "AcqSpecManager could not store acqSpec"},
  };
  for (const auto& c : cases) {
    FakeManager manager;
    manager.addErr = c.addErr;
    plogger::LogCapture log(Loggers());
    const base::Error err = createAcqSpec(manager, c.body).err;
    EXPECT_EQ(err.Text(), c.want);
    EXPECT_EQ(base::http::StatusOf(err), 500) << c.want;
    const std::string line = testing::LineOf(log.Text(), c.logged);
    EXPECT_NE(line.find("ERROR"), std::string::npos) << log.Text();
    // Ten characters are enough to recognise the error and end before the quotation marks in the
    // ParseInt text, so the check does not depend on how the log writes quotes.
    EXPECT_NE(line.find(c.want.substr(0, 10)), std::string::npos) << line;
  }
}

// The first spec is marked internal and must still be listed; the second is left at its defaults
// apart from the id and must come out as ENABLED.
TEST(ListAcqSpecsTest, EverySpecAsStoredOrTheManagersFailure) {
  FakeManager manager;
  manager.stored.resize(2);
  manager.stored[0].Id = 3;
  manager.stored[0].Internal = true;
  manager.stored[1].Id = 9;
  auto [specs, err] = listAcqSpecs(manager);
  ASSERT_FALSE(err);
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[0].Id.value, "3");
  EXPECT_EQ(specs[1].Id.value, "9");
  EXPECT_EQ(specs[1].Status.value, "ENABLED");

  // The two stored specs are still there, so this also shows that the error wins over the data.
  manager.retrieveErr = base::Error::New("core down");
  plogger::LogCapture log(Loggers());
  EXPECT_EQ(listAcqSpecs(manager).err.Text(), "core down");
  EXPECT_NE(testing::LineOf(log.Text(), "Could not get acqSpecs from manager.").find("core down"),
            std::string::npos)
      << log.Text();
}

}  // namespace
}  // namespace peldor::handlers
