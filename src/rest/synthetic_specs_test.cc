// The synthetic-spec generator stores its specs directly; the REST conversion of the same spec
// written as a client would must give the very record, or the table's unique key (which compares
// the counters and resources texts) would tell the two apart.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "rest/acq_spec_conversion.h"
#include "synthesis/build_acq_specs.h"
#include "synthesis/mapping_test_util.h"
#include "testing/spec_creation_fakes.h"

namespace peldor::rest {
namespace {

// The REST form a client would post for one generated spec: one counter without a MID, one
// resource without key or predicate.
models::AcqSpec RestFormOf(const dbs::AcqSpec& stored) {
  models::AcqSpec form;
  form.Counters = models::CounterSpec{};
  form.Counters->CidMid = models::CidMid{};
  form.Counters->CidMid->Cid = models::CID(stored.Counters.Cidmid.CID);
  form.Expiration = stored.Expiration;
  form.Interval = stored.IntervalSecs;
  form.Memo = stored.Memo;
  const pcommon::RsrcId& resource = stored.Resources.value().front().RsrcId;
  models::RsrcID rid;
  rid.IdValue = resource.IdValue;
  rid.Type = models::RsrcType(resource.RsrcType.value);
  rid.Scheme = models::IDScheme(resource.Scheme);
  form.Resources = std::vector<std::optional<models::RsrcID>>{rid};
  return form;
}

TEST(SyntheticSpecs, TheGeneratorStoresWhatTheConversionOfItsRestFormGives) {
  base::FakeClock clock;
  const std::vector<ppm::Provider> providers = {peldor::testing::HostProvider("host-b"),
                                                peldor::testing::HostProvider("host-a")};
  auto [specs, err] =
      synthesis::buildAcqSpecs({synthesis::testutil::Mapping("HOST.r2.c3.i30")}, providers, clock);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(specs.size(), 6u);
  for (const dbs::AcqSpec& stored : specs) {
    SCOPED_TRACE(stored.Counters.Cidmid.CID + " on " + stored.Resources->front().RsrcId.IdValue);
    const models::AcqSpec form = RestFormOf(stored);
    auto [converted, convErr] = Models2dbsAcqSpec(&form);
    ASSERT_FALSE(convErr) << convErr.Text();
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(*converted, stored);
    EXPECT_EQ(dbs::acqSpecCountersJSON(converted->Counters),
              dbs::acqSpecCountersJSON(stored.Counters));
    EXPECT_EQ(dbs::acqSpecResourcesJSON(converted->Resources),
              dbs::acqSpecResourcesJSON(stored.Resources));
  }
}

}  // namespace
}  // namespace peldor::rest
