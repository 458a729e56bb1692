// The API object's own table: its handler lookup, what Validate reports, the codecs it hands
// out. Serving is tested over the embedded document in rest/restapi.
#include "rest/restapi/operations/peldor_api.h"

#include <gtest/gtest.h>

#include "rest/restapi/operations/operation_table.h"

namespace peldor::rest::restapi::operations {
namespace {

// Checks the API object without serving it: operation lookup, the report of missing registrations
// and the choice of codecs. Each test builds its own object over a null document, so a handler
// cleared or a producer registered in one test cannot affect another.
TEST(PeldorAPITest, FindsEachOperationByMethodAndTemplate) {
  auto api = NewPeldorAPI(nullptr);
  for (const OperationEntry& entry : Operations()) {
    EXPECT_TRUE(api->HandlerFor(entry.method, entry.path)) << entry.id;
  }
  // The method matches in any letter case, but the path must be the template's own text:
  // "/acq-specs/{id}" is found, while the filled-in "/acq-specs/5" below is not.
  EXPECT_TRUE(api->HandlerFor("patch", "/acq-specs/{id}"));
  EXPECT_FALSE(api->HandlerFor("PUT", "/acq-specs"));
  EXPECT_FALSE(api->HandlerFor("GET", "/"));
  EXPECT_FALSE(api->HandlerFor("GET", "/acq-specs/5"));
  EXPECT_EQ(Operations().size(), 35u);
}

TEST(PeldorAPITest, ValidateNamesWhatIsMissingInTheTablesOrder) {
  auto api = NewPeldorAPI(nullptr);
  EXPECT_FALSE(api->Validate());

  api->AcqSpecsCreateAcqSpecHandler = nullptr;
  base::Error err = api->Validate();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "missing registration: acq_specs.CreateAcqSpecHandler");

  // The handler cleared above stays missing, so six names are expected. They follow the table, not
  // the order of clearing: health comes before config_status. The two token functions appear under
  // names formed from their header names, not their field names.
  api->JSONProducer = nullptr;
  api->SAMLTokenAuth = nullptr;
  api->SessionIDAuth = nullptr;
  api->ConfigStatusSetLoggerLevelHandler = nullptr;
  api->HealthGetOverallHealthHandler = nullptr;
  EXPECT_EQ(api->Validate().Text(),
            "missing registration: JSONProducer, AuthorizationAuth, "
            "TuvoraSaltrimAPISessionIDAuth, acq_specs.CreateAcqSpecHandler, "
            "health.GetOverallHealthHandler, config_status.SetLoggerLevelHandler");
}

TEST(PeldorAPITest, CodecsByMediaTypeWithRegisteredOnesFirst) {
  auto api = NewPeldorAPI(nullptr);
  // A media type without a codec is left out rather than reported, so only JSON remains.
  EXPECT_EQ(api->ConsumersFor({"application/json", "text/plain"}).size(), 1u);
  api->RegisterProducer("text/plain", [](std::string& out, base::reflect::Value) {
    out += "plain";
    return base::Error();
  });
  auto producers = api->ProducersFor({"application/json", "text/plain"});
  ASSERT_EQ(producers.size(), 2u);
  std::string out;
  EXPECT_FALSE(producers.at("text/plain")(out, {}));
  EXPECT_EQ(out, "plain");
  EXPECT_EQ(api->DefaultConsumes(), "application/json");
  EXPECT_EQ(api->DefaultProduces(), "application/json");
}

}  // namespace
}  // namespace peldor::rest::restapi::operations
