// The REST mapping every operation carries.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "statsprovider/client_bindings/stats/provider/queries_client.h"
#include "statsprovider/client_bindings/stats/provider/stream_client.h"

namespace peldor::statsprovider::client_bindings::stats::provider {
namespace {

using dwixruntime::protocol::OperationRestMetadata;

// One row of the table below: build makes the metadata and the other members say what it must
// hold. build is a function, not finished metadata, so the mapping is made inside the running test
// and not while the table is registered. errors counts the whole error map, the three common codes
// included.
struct MappingCase {
  const char* name;
  std::function<OperationRestMetadata()> build;
  const char* method;
  const char* url;
  const char* dispatch;
  const char* body;
  int64_t success;
  size_t errors;
  bool namesQuery;
};

// googletest finds this overload by argument-dependent lookup and uses it when it prints a
// parameter. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

class RestMappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(RestMappingTest, MapsTheOperation) {
  const MappingCase& c = GetParam();
  OperationRestMetadata m = c.build();
  EXPECT_EQ(m.HttpMethod(), c.method);
  EXPECT_EQ(m.UrlTemplate(), c.url);
  EXPECT_EQ(m.DispatchParam(), c.dispatch);
  EXPECT_EQ(m.BodyParamActualName(), c.body);
  EXPECT_EQ(m.SuccessCode(), c.success);
  // The size closes the gap left by the three lookups below, which would not notice a surplus or a
  // lost entry. QueriesList expects 3, just the common ones; StreamGet expects 4, those and one of
  // its own.
  EXPECT_EQ(m.ErrorCodeMap().size(), c.errors);
  EXPECT_EQ(m.ErrorCodeMap().at("com.tuvora.dwix.std.errors.service_unavailable"), 503);
  EXPECT_EQ(m.ErrorCodeMap().at("com.tuvora.dwix.std.errors.unauthenticated"), 401);
  EXPECT_EQ(m.ErrorCodeMap().at("com.tuvora.dwix.std.errors.unauthorized"), 403);
  // Compared as a whole map, so a header declared for a further error fails here too. The one
  // entry sends the challenge of an unauthenticated error in the WWW-Authenticate header.
  EXPECT_EQ(m.ErrorHeadersNameMap(),
            (dwixruntime::protocol::HeaderNameMaps{{"com.tuvora.dwix.std.errors.unauthenticated",
                                                    {{"challenge", "WWW-Authenticate"}}}}));
  if (c.namesQuery) {
    // The path map goes from field name to placeholder, so its value has to be the {query} of the
    // template. The field map goes from the wire name to the name the client passes with its
    // argument.
    EXPECT_EQ(m.PathParamsNameMap(), (dwixruntime::protocol::NameMap{{"query", "query"}}));
    EXPECT_EQ(m.FieldNameMap().at("query"), "Query");
  } else {
    EXPECT_TRUE(m.PathParamsNameMap().empty());
  }
  // Whether there is a body cannot be told from the HTTP method: QueriesExecute is a POST without
  // one. So the row's body name decides, and the lookup is made only where a spec field exists.
  if (*c.body != '\0') {
    EXPECT_EQ(m.FieldNameMap().at("spec"), "Spec");
  }
  // The same for all rows: the inputs travel in the path and the body, and no operation maps one
  // to a query parameter or a header.
  EXPECT_TRUE(m.QueryParamsNameMap().empty());
  EXPECT_TRUE(m.HeaderParamsNameMap().empty());
  EXPECT_TRUE(m.DispatchHeaderParams().empty());
  EXPECT_TRUE(m.ResultHeadersNameMap().empty());
  EXPECT_TRUE(m.OperationConsumes().empty());
  EXPECT_TRUE(m.ResponseBodyName().empty());
}

// The closing lambda names the instances after their rows, as in
// Operations/RestMappingTest.MapsTheOperation/StreamAttach. googletest requires such names to be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Operations, RestMappingTest,
    ::testing::Values(
        MappingCase{"QueriesCreate", queriesCreateRestMetadata, "POST", "/stats/provider/queries",
                    "", "spec", 201, 6, false},
        MappingCase{"QueriesList", queriesListRestMetadata, "GET", "/stats/provider/queries", "",
                    "", 200, 3, false},
        MappingCase{"QueriesGet", queriesGetRestMetadata, "GET", "/stats/provider/queries/{query}",
                    "", "", 200, 4, true},
        MappingCase{"QueriesUpdate", queriesUpdateRestMetadata, "PATCH",
                    "/stats/provider/queries/{query}", "", "spec", 204, 6, true},
        MappingCase{"QueriesDelete", queriesDeleteRestMetadata, "DELETE",
                    "/stats/provider/queries/{query}", "", "", 204, 4, true},
        MappingCase{"QueriesExecute", queriesExecuteRestMetadata, "POST",
                    "/stats/provider/queries/{query}", "action=execute", "", 200, 5, true},
        MappingCase{"StreamCreate", streamCreateRestMetadata, "POST",
                    "/stats/provider/queries/{query}/stream", "", "spec", 204, 6, true},
        MappingCase{"StreamGet", streamGetRestMetadata, "GET",
                    "/stats/provider/queries/{query}/stream", "", "", 200, 4, true},
        MappingCase{"StreamUpdate", streamUpdateRestMetadata, "PATCH",
                    "/stats/provider/queries/{query}/stream", "", "spec", 204, 6, true},
        MappingCase{"StreamAttach", streamAttachRestMetadata, "POST",
                    "/stats/provider/queries/{query}/stream", "action=attach", "spec", 200, 8,
                    true},
        MappingCase{"StreamDelete", streamDeleteRestMetadata, "DELETE",
                    "/stats/provider/queries/{query}/stream", "", "", 204, 5, true}),
    [](const auto& p) { return p.param.name; });

// The table checks attach by count and common codes only, so a wrong code among its other five
// would pass there. This test compares the full map and then the path built from it, where the id
// "q 1" has to come out escaped as q%201.
TEST(RestMappingTest, AttachDeclaresItsEightErrors) {
  const auto codes = streamAttachRestMetadata().ErrorCodeMap();
  EXPECT_EQ(codes, (dwixruntime::protocol::StatusMap{
                       {"com.tuvora.dwix.std.errors.service_unavailable", 503},
                       {"com.tuvora.dwix.std.errors.unauthenticated", 401},
                       {"com.tuvora.dwix.std.errors.unauthorized", 403},
                       {"com.tuvora.dwix.std.errors.not_found", 404},
                       {"com.tuvora.dwix.std.errors.unsupported", 400},
                       {"com.tuvora.dwix.std.errors.resource_busy", 500},
                       {"com.tuvora.dwix.std.errors.canceled", 400},
                       {"com.tuvora.dwix.std.errors.not_allowed_in_current_state", 400}}));
  // The request line a REST client makes of it.
  EXPECT_EQ(streamAttachRestMetadata().GetUrlPath({{"query", {"q 1"}}}, {}, "action=attach"),
            "/stats/provider/queries/q%201/stream?action=attach");
}

}  // namespace
}  // namespace peldor::statsprovider::client_bindings::stats::provider
