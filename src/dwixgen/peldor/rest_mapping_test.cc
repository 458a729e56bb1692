/*
 * Checks the derived REST metadata in two ways: on small probe operations made for single rules,
 * and on the real service tables of the package. The probes pass through ProbeService, which
 * builds a skeleton as the real services do, and RestOf reads the finished metadata back from it.
 * Faulty mappings are expected to panic while the skeleton is being built. The real tables are
 * built with a null implementation, since the tests look only at metadata and call no operation.
 */
#include "dwixgen/peldor/rest_mapping.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/panic.h"
#include "dwixgen/peldor/acq_specs.h"
#include "dwixgen/peldor/api_skeleton.h"
#include "dwixgen/peldor/cache.h"
#include "dwixgen/peldor/catalogues.h"
#include "dwixgen/peldor/configuration.h"
#include "dwixgen/peldor/counter_metadata.h"
#include "dwixgen/peldor/counter_sets.h"
#include "dwixgen/peldor/counters.h"
#include "dwixgen/peldor/data.h"
#include "dwixgen/peldor/family_rest_test_util.h"
#include "dwixgen/peldor/resource_schemas.h"
#include "dwixgen/peldor/retention_plans.h"
#include "dwixgen/peldor/status.h"
#include "dwixgen/peldor/telemetry.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/structure.h"

// A member used only here: it declares every error the services may declare and takes an
// optional filter whose fields travel as query parameters.
namespace peldor::dwixgen::peldor::restprobes {

namespace bindings = dwixruntime::bindings;

// GetType_ is only declared here because its body needs ProbeFilterBindingType, which in turn
// needs this structure to be complete.
struct ProbeFilter : bindings::LoggedStructureOf<ProbeFilter> {
  std::string Name;
  std::optional<int64_t> Size;
  bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(ProbeFilter, "restprobes", PELDOR_FIELD(Name, ""), PELDOR_FIELD(Size, ""))

bindings::BindingTypePtr ProbeFilterBindingType() {
  using namespace bindings::make;
  // Each entry gives the wire name, the native name, which matches the member above, and the
  // binding. One required and one optional field are enough to reach both outcomes of the optional
  // wrapping.
  return bindings::NewRecordType<ProbeFilter>(
      "com.tuvora.peldor.probes.filter_spec",
      {{"name", "Name", String()}, {"size", "Size", Optional(Integer())}});
}
bindings::BindingTypePtr ProbeFilter::GetType_() const { return ProbeFilterBindingType(); }

}  // namespace peldor::dwixgen::peldor::restprobes

namespace peldor::dwixgen::peldor {
namespace {

namespace bindings = dwixruntime::bindings;
namespace core = dwixruntime::core;
namespace std_errors = dwixlib::dwix::std_::errors;
using namespace bindings::make;
using restprobes::ProbeFilterBindingType;

// A provider method that is never called.
ProviderCall Uncalled(size_t arity) { return {arity, {}}; }

// Parameters and errors are fixed and only the REST mapping varies, so a panic in a test that uses
// this operation comes from the mapping passed in. The valid first names in a path are "id", a
// plain value, and "filter", an optional reference to a structure.
Operation ProbeList(RestMapping rest) {
  return {.name = "list",
          .parameters = {{"id", "Id", Id()},
                         {"filter", "Filter", Optional(Ref(ProbeFilterBindingType))}},
          .output = Void(),
          .errors = {std_errors::kError, std_errors::kInvalidArgument, std_errors::kNotFound,
                     std_errors::kServiceUnavailable, std_errors::kUnableToAllocateResource,
                     std_errors::kUnauthenticated, std_errors::kUnauthorized},
          .call = Uncalled(2),
          .rest = std::move(rest)};
}

// The fault tests rely on the metadata being built inside this call: they expect the panic from
// here, before any operation is looked up.
std::shared_ptr<core::ApiInterface> ProbeService(std::vector<Operation> operations) {
  return NewApiSkeleton({.id = "com.tuvora.peldor.probes",
                         .skeletonName = "ProbesApiInterface",
                         .operations = std::move(operations)});
}

// The reference belongs to the service's metadata, so callers hold the service in a variable while
// they use it.
const dwixruntime::protocol::OperationRestMetadata& RestOf(const core::ApiInterface& service,
                                                           std::string_view operation) {
  // EXPECT_NE records a missing operation but does not stop, and a fatal assertion cannot be used
  // in a function that returns a value. The static empty metadata therefore gives the caller
  // something valid to read after the failure.
  const auto* metadata = MethodMetadata(service, operation);
  EXPECT_NE(metadata, nullptr) << operation;
  static const dwixruntime::protocol::OperationRestMetadata none;
  return metadata == nullptr ? none : metadata->RestMetadata();
}

// The path variable "probeId" differs from the input path "id" on purpose: the template must be
// searched for the former, while the types are keyed by the latter.
TEST(RestMappingTest, AMemberDeclaringEveryErrorGetsTheServicesStatusesAndDerivedMaps) {
  auto service = ProbeService(
      {ProbeList({.httpMethod = "GET",
                  .urlTemplate = "/stats/probes/{probeId}",
                  .pathParams = {{"id", "probeId"}},
                  .queryParams = {{"filter.name", "name"}, {"filter.size", "size"}}})});
  const auto& rest = RestOf(*service, "list");
  EXPECT_EQ(rest.HttpMethod(), "GET");
  EXPECT_EQ(rest.UrlTemplate(), "/stats/probes/{probeId}");
  EXPECT_EQ(rest.SuccessCode(), 200);
  // Every error the services may declare, so the whole of their table.
  EXPECT_EQ(rest.ErrorCodeMap(), FamilyErrorStatuses());
  // Both parameters appear by their wire names, although the request carries only fields of the
  // filter and not the filter itself.
  EXPECT_EQ(rest.FieldNameMap(),
            (dwixruntime::protocol::NameMap{{"filter", "Filter"}, {"id", "Id"}}));
  EXPECT_EQ(rest.Fields().size(), 2u);
  EXPECT_EQ(rest.PathParamsNameMap(), (dwixruntime::protocol::NameMap{{"id", "probeId"}}));
  EXPECT_TRUE(rest.BodyParamActualName().empty());

  // The keys are "id", "filter.name" and "filter.size"; "filter" is only a step on the way and
  // gets no entry.
  const auto& types = rest.ParamsTypeMap();
  ASSERT_EQ(types.size(), 3u);
  EXPECT_TRUE(bindings::BindingAs<bindings::IdType>(types.at("id")));
  // The required "name" of the optional filter is bound optional; the optional "size" once.
  auto name = bindings::BindingAs<bindings::OptionalType>(types.at("filter.name"));
  // Fatal, because the next line dereferences the pointer, which is null when the binding is not
  // an optional.
  ASSERT_TRUE(name);
  EXPECT_TRUE(bindings::BindingAs<bindings::StringType>(name->ElementType()));
  // Had the optional been wrapped twice, the element type would be another optional and the
  // integer check below would fail.
  auto size = bindings::BindingAs<bindings::OptionalType>(types.at("filter.size"));
  ASSERT_TRUE(size);
  EXPECT_TRUE(bindings::BindingAs<bindings::IntegerType>(size->ElementType()));
  // Among them unauthenticated's challenge in "WWW-Authenticate".
  ExpectFamilyRestMetadata(*service);
}

// "update" carries one field of the filter in a header and the whole filter as the body, so the
// same structure is reached by two paths. "create" and "delete" cover the remaining success codes,
// and "delete" also an operation without inputs.
TEST(RestMappingTest, FieldsOfARequiredStructureStayAsTheyAreAndTheBodyIsAWholeParameter) {
  auto service = ProbeService({
      {.name = "update",
       .parameters = {{"id", "Id", Id()}, {"filter", "Filter", Ref(ProbeFilterBindingType)}},
       .output = Void(),
       .errors = {std_errors::kError, std_errors::kUnauthenticated},
       .call = Uncalled(2),
       .rest = {.httpMethod = "PATCH",
                .urlTemplate = "/stats/probes/{id}",
                .pathParams = {{"id", "id"}},
                .headerParams = {{"filter.name", "X-Probe-Name"}},
                .bodyParam = "filter"}},
      {.name = "create",
       .parameters = {{"filter", "Filter", Ref(ProbeFilterBindingType)}},
       .output = Id(),
       .errors = {std_errors::kError},
       .call = Uncalled(1),
       .rest = {.httpMethod = "POST", .urlTemplate = "/stats/probes", .bodyParam = "filter"}},
      {.name = "delete",
       .parameters = {},
       .output = Void(),
       .errors = {std_errors::kNotFound},
       .call = Uncalled(0),
       .rest = {.httpMethod = "DELETE", .urlTemplate = "/stats/probes"}},
  });
  const auto& update = RestOf(*service, "update");
  EXPECT_EQ(update.SuccessCode(), 204);
  EXPECT_EQ(update.BodyParamActualName(), "filter");
  // No optional lies on the way here, so the field keeps its plain string binding, unlike in the
  // test before.
  EXPECT_TRUE(bindings::BindingAs<bindings::StringType>(update.ParamsTypeMap().at("filter.name")));
  // The body's path has a single name, and the last binding of a path is returned without
  // resolving it, so the reference itself is kept.
  EXPECT_TRUE(bindings::BindingAs<bindings::ReferenceType>(update.ParamsTypeMap().at("filter")));
  EXPECT_EQ(update.HeaderParamsNameMap(),
            (dwixruntime::protocol::NameMap{{"filter.name", "X-Probe-Name"}}));
  EXPECT_EQ(RestOf(*service, "create").SuccessCode(), 201);
  EXPECT_EQ(RestOf(*service, "delete").SuccessCode(), 204);
  EXPECT_TRUE(RestOf(*service, "delete").ParamsTypeMap().empty());
  ExpectFamilyRestMetadata(*service);
}

// Each row breaks one rule and satisfies the others, so its panic can be traced to one check. The
// body "filter.name", for instance, does exist in the input and is refused only for its dot, and
// "id" is a real input whose variable is absent from the template.
TEST(RestMappingTest, AMappingTheOperationCannotHaveIsAFaultOfTheCode) {
  const std::pair<std::string_view, RestMapping> faults[] = {
      {"an input path the operation lacks",
       {.httpMethod = "GET",
        .urlTemplate = "/stats/probes",
        .queryParams = {{"filter.nope", "n"}}}},
      {"a path into a value that is no structure",
       {.httpMethod = "GET", .urlTemplate = "/stats/probes", .queryParams = {{"id.x", "x"}}}},
      {"a path variable the template lacks",
       {.httpMethod = "GET", .urlTemplate = "/stats/probes", .pathParams = {{"id", "id"}}}},
      {"a method the services do not use", {.httpMethod = "PUT", .urlTemplate = "/stats/probes"}},
      {"a body that is part of a parameter",
       {.httpMethod = "POST", .urlTemplate = "/stats/probes", .bodyParam = "filter.name"}},
  };
  // ProbeList takes its mapping by value, so each row is copied and the table stays constant. The
  // row's text names the failing case.
  for (const auto& [what, rest] : faults) {
    EXPECT_THROW(ProbeService({ProbeList(rest)}), base::Panic) << what;
  }
  // There is no REST mapping here, so only the declared error, which has no entry in the status
  // table, can raise the panic.
  EXPECT_THROW(ProbeService({{.name = "get",
                              .parameters = {},
                              .output = Void(),
                              .errors = {std_errors::kNotAllowedInCurrentState},
                              .call = Uncalled(0)}}),
               base::Panic);
}

// Every service table of the package: each later service adds its constructor here.
struct ServiceTable {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores, as GoogleTest requires.
  std::string name;
  // A function rather than a finished service: a table that panics then fails its own test instead
  // of breaking the run while tests are being registered.
  std::function<std::shared_ptr<core::ApiInterface>()> make;
};

// GoogleTest finds this by argument-dependent lookup and shows the name instead of the raw bytes
// of the structure.
void PrintTo(const ServiceTable& table, std::ostream* os) { *os << table.name; }

class ServiceTablesTest : public ::testing::TestWithParam<ServiceTable> {};

// The temporary service lives until the end of the full expression, so it outlasts the check.
TEST_P(ServiceTablesTest, EveryDeclaredErrorOfEveryOperationHasItsStatus) {
  ExpectFamilyRestMetadata(*GetParam().make());
}

INSTANTIATE_TEST_SUITE_P(
    Services, ServiceTablesTest,
    ::testing::Values(
        ServiceTable{"AcqSpecs", [] { return NewAcqSpecsApiInterface(nullptr); }},
        ServiceTable{"Cache", [] { return NewCacheApiInterface(nullptr); }},
        ServiceTable{"Configuration", [] { return NewConfigurationApiInterface(nullptr); }},
        ServiceTable{"CounterMetadata", [] { return NewCounterMetadataApiInterface(nullptr); }},
        ServiceTable{"CounterSets", [] { return NewCounterSetsApiInterface(nullptr); }},
        ServiceTable{"Counters", [] { return NewCountersApiInterface(nullptr); }},
        ServiceTable{"Data", [] { return NewDataApiInterface(nullptr); }},
        ServiceTable{"Health", [] { return NewHealthApiInterface(nullptr); }},
        ServiceTable{"Management", [] { return NewManagementApiInterface(nullptr); }},
        ServiceTable{"Metrics", [] { return NewMetricsApiInterface(nullptr); }},
        ServiceTable{"Providers", [] { return NewProvidersApiInterface(nullptr); }},
        ServiceTable{"PushDataFormats", [] { return NewPushDataFormatsApiInterface(nullptr); }},
        ServiceTable{"ResourceAddressSchemas",
                     [] { return NewResourceAddressSchemasApiInterface(nullptr); }},
        ServiceTable{"ResourceTypes", [] { return NewResourceTypesApiInterface(nullptr); }},
        ServiceTable{"RetentionPlans", [] { return NewRetentionPlansApiInterface(nullptr); }},
        ServiceTable{"Telemetry", [] { return NewTelemetryApiInterface(nullptr); }}),
    [](const auto& c) { return c.param.name; });

// The services that no REST form was given to carry only what follows from their operations.
TEST(ServiceTablesTest, ServicesWithoutARestFormCarryOnlyTheDerivedMaps) {
  // These are the first six tables; one that is given a REST form has to leave this list, or the
  // expectations on method and template fail.
  for (const auto& service :
       {NewAcqSpecsApiInterface(nullptr), NewCacheApiInterface(nullptr),
        NewConfigurationApiInterface(nullptr), NewCounterMetadataApiInterface(nullptr),
        NewCounterSetsApiInterface(nullptr), NewCountersApiInterface(nullptr)}) {
    // Held in a variable so that the identifiers stay valid for the whole loop, whatever the
    // lifetime of a temporary in the range expression.
    const core::InterfaceDefinition definition = service->Definition();
    for (const auto& [operation, id] : definition.MethodIdentifiers()) {
      const auto& rest = RestOf(*service, operation);
      EXPECT_TRUE(rest.HttpMethod().empty() && rest.UrlTemplate().empty()) << operation;
      EXPECT_TRUE(rest.ParamsTypeMap().empty()) << operation;
      // Statuses come from the declared errors and not from the REST form, so this also requires
      // each operation here to declare at least one error.
      EXPECT_FALSE(rest.ErrorCodeMap().empty()) << operation;
    }
  }
}

}  // namespace
}  // namespace peldor::dwixgen::peldor
