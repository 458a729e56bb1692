// For the tests of the status, configuration, catalogue, counter and resource-address services:
// every one of them over one repository, behind their generated interfaces on a local provider
// served over loopback, with the English message bundle loaded.
//
//   ServedImpls served(repository);
//   auto reply = served.Call("com.tuvora.peldor.metrics", "list");
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataaccess/dataaccess.h"
#include "dwix/common/localized_error.h"
#include "dwix/common/repository.h"
#include "dwixgen/peldor/impl/catalogue_impl.h"
#include "dwixgen/peldor/impl/configuration_impl.h"
#include "dwixgen/peldor/impl/counters_impl.h"
#include "dwixgen/peldor/impl/resource_addresses_impl.h"
#include "dwixgen/peldor/impl/retention_plans_impl.h"
#include "dwixgen/peldor/impl/status_impl.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixruntime/provider/result_reading_test_util.h"
#include "introspect/telemetry.h"
#include "testing/catalogue_records.h"
#include "testing/source_root.h"

namespace peldor::dwixgen::peldor::impl {

class ServedImpls {
 public:
  explicit ServedImpls(dwix::common::Repository repository)
      : repo_(std::make_shared<const dwix::common::Repository>(std::move(repository))) {
    dwix::common::InitLocalizer(::peldor::testing::SourceRoot() + "/resources/messages");
    served_ = ServeOverLoopback({
        NewConfigurationApiInterface(std::make_shared<ConfigurationImpl>()),
        NewCounterMetadataApiInterface(std::make_shared<CounterMetadataImpl>(repo_)),
        NewCountersApiInterface(std::make_shared<CountersImpl>(repo_)),
        NewHealthApiInterface(std::make_shared<HealthImpl>()),
        NewManagementApiInterface(std::make_shared<ManagementImpl>(repo_)),
        NewMetricsApiInterface(std::make_shared<MetricsImpl>(repo_)),
        NewProvidersApiInterface(std::make_shared<ProvidersImpl>(repo_)),
        NewPushDataFormatsApiInterface(std::make_shared<PushDataFormatsImpl>()),
        NewResourceAddressesApiInterface(std::make_shared<ResourceAddressesImpl>(
            repo_, introspect::GetOrCreateTelemetryCounter(kGhostRsrcAddrCounterName),
            kResourceAddressLimitPerPage)),
        NewResourceAddressSchemasApiInterface(std::make_shared<ResourceAddressSchemasImpl>(repo_)),
        NewResourceTypesApiInterface(std::make_shared<ResourceTypesImpl>(repo_)),
        NewRetentionPlansApiInterface(std::make_shared<RetentionPlansImpl>(repo_)),
    });
  }

  dwixruntime::provider::ProviderOverLoopback::Reply Call(std::string_view service,
                                                          std::string_view operation,
                                                          std::string_view members = "") {
    return served_->Call(service, operation, OperationInput(members));
  }

 private:
  std::shared_ptr<const dwix::common::Repository> repo_;
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served_;
};

// A refusal as the client sees it: the standard error's name, the message id and the arguments
// its text shows.
struct Refusal {
  std::string error;
  std::string msgId;
  std::vector<std::string> args;
};

inline void ExpectRefusal(const dwixruntime::provider::ProviderOverLoopback::Reply& reply,
                          const Refusal& want, std::string_view what) {
  ASSERT_FALSE(reply.result.IsSuccess()) << what << ": " << reply.body;
  EXPECT_EQ(ErrorName(reply.result), "com.tuvora.dwix.std.errors." + want.error) << what;
  auto messages = dwixruntime::provider::MessagesOf(reply.result.Error());
  ASSERT_EQ(messages.size(), 1u) << what << ": " << reply.body;
  EXPECT_EQ(messages[0].id, want.msgId) << what;
  for (const std::string& arg : want.args) {
    EXPECT_NE(messages[0].defaultMessage.find(arg), std::string::npos)
        << what << ": " << messages[0].defaultMessage;
  }
}

// One metadata edition to store: its MID and its edition status.
struct EditionToStore {
  int64_t mid = 1;
  std::string status = "CURRENT";
};

// Stores a counter of the provider `pid` under `metric`, one schema level of each of `types`
// and the editions given (sampled as a rate in percent, scale one).
inline void StoreCounter(dataaccess::StateDataAccessInterface& state, dbs::DbID pid,
                         std::string cid, std::string metric, const std::vector<std::string>& types,
                         const std::vector<EditionToStore>& editions = {EditionToStore{}}) {
  statsprovider::StatsCounter c;
  c.Cid = statsprovider::CID(std::move(cid));
  c.Metric = std::move(metric);
  for (const std::string& type : types) {
    c.RsrcIDSchema.push_back(::peldor::testing::SchemaLevel("key-" + type, type));
  }
  for (const EditionToStore& e : editions) {
    statsprovider::CounterMetadata& edition = c.Metadata.emplace_back();
    edition.Mid = e.mid;
    edition.Status = statsprovider::CounterEditionStatus(e.status);
    edition.CounterTypeInfo.CounterType = "RATE";
    edition.UnitInfo.Unit = "PERCENT";
    edition.UnitFactorInfo.UnitFactor = "ONE";
  }
  auto [id, err] = state.UpsertStatsCounter(pid, c, {});
  ASSERT_FALSE(err) << err.Text();
}

// The integer a (possibly optional) INTEGER holds; -1 for anything else.
inline int64_t IntOf(const dwixruntime::data::DataValuePtr& v) {
  auto i = dwixruntime::data::ValueAs<dwixruntime::data::IntegerValue>(
      dwixruntime::provider::Unwrapped(v));
  return i ? i->Value() : -1;
}

// A field's value as the wire shows it, e.g. Path(reply, {"dbs_configs", "coredb_config"}).
inline dwixruntime::data::DataValuePtr Path(dwixruntime::data::DataValuePtr v,
                                            std::initializer_list<std::string_view> fields) {
  for (std::string_view f : fields) v = dwixruntime::provider::FieldOf(v, f);
  return v;
}

}  // namespace peldor::dwixgen::peldor::impl
