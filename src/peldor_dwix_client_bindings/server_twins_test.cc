// The records the client names speak exactly as the serving instance's own records: the same
// definitions, the same wire and native names in the same order, the same enumeration members,
// and the same input structures for every operation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/reflect/type_of.h"
#include "dwixgen/peldor/acq_specs.h"
#include "dwixgen/peldor/api_skeleton.h"
#include "dwixgen/peldor/data_stream.h"
#include "dwixgen/peldor/package_types.h"
#include "dwixlib/client/client_test_util.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/error_texts_test_util.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/data/introspection.h"
#include "peldor_dwix_client_bindings/acq_specs_client.h"
#include "peldor_dwix_client_bindings/acq_specs_types.h"
#include "peldor_dwix_client_bindings/data_stream_client.h"
#include "peldor_dwix_client_bindings/data_stream_types.h"
#include "peldor_dwix_client_bindings/package_types.h"
#include "streammgr/datastream/records.h"

namespace peldor::peldor_dwix_client_bindings {
namespace {

namespace bindings = dwixruntime::bindings;
namespace server = dwixgen::peldor;
namespace datastream = streammgr::datastream;
using bindings::BindingTypePtr;

// The definition a binding gives, in its introspection form on the wire.
std::string DefinitionText(const BindingTypePtr& binding) {
  // Turns a binding into text so that two of them can be compared by content; the shared pointers
  // themselves would differ even for equal definitions.
  auto [definition, errors] = bindings::TypeConverter().ConvertToDataDefinition(binding);
  EXPECT_TRUE(errors.empty()) << bindings::Texts(errors)[0];
  // A null definition cannot be written out. This function returns a value, so it cannot use a
  // fatal assertion and gives an empty text instead.
  if (definition == nullptr) return "";
  return dwixlib::client::WireText(
      dwixruntime::data::ConvertOperationDataDefinitionToDataValue(definition));
}

// Each wire field with its native field, in the native record's order.
std::vector<std::string> FieldRows(const bindings::StructType& record) {
  std::vector<std::string> rows;
  // Walks the native members and looks up the wire name for each, so a member added to the record
  // but forgotten in its binding still yields a row.
  for (const base::reflect::Field& field : record.BindingStruct()->fields) {
    // Stays "?" for a member that no wire field maps to; a member Lost without a binding row would
    // give "? -> Lost".
    std::string wire = "?";
    for (const std::string& name : record.FieldNames()) {
      if (record.CanonicalField(name) == field.name) wire = name;
    }
    rows.push_back(wire + " -> " + field.name);
  }
  return rows;
}

// Gives the binding as a structure, whose names and fields the tests can ask for. Callers check
// the result for null before using it.
std::shared_ptr<const bindings::StructType> Resolved(const BindingTypePtr& binding) {
  return bindings::BindingAs<bindings::StructType>(binding);
}

// Holds the binding functions and not their results, so the bindings are built when a test runs
// and not while the suite is being registered.
struct Twins {
  std::string name;
  bindings::BindingTypeFunction client;
  bindings::BindingTypeFunction server;
};

// Found by the test framework through the namespace of Twins; failures then show the record name
// in place of raw bytes.
void PrintTo(const Twins& t, std::ostream* os) { *os << t.name; }

class RecordTwinsTest : public ::testing::TestWithParam<Twins> {};

// The names and definitions fix the wire side. The rows add the native member behind each wire
// name and the order of the members, so a renamed or moved member is noticed too.
TEST_P(RecordTwinsTest, ClientCopyIsItsServerTwin) {
  const auto client = Resolved(GetParam().client());
  const auto server = Resolved(GetParam().server());
  // Fatal, because the lines below dereference both.
  ASSERT_NE(client, nullptr);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(client->Name(), server->Name());
  // This is the name of the native type, as opposed to the wire identifier compared before it.
  EXPECT_EQ(client->BindingStruct()->name, server->BindingStruct()->name);
  EXPECT_EQ(DefinitionText(client), DefinitionText(server));
  EXPECT_EQ(FieldRows(*client), FieldRows(*server));
}

// The name of each entry becomes part of the test name, so it must be unique. That is why RsrcId,
// compared with two server-side records, appears the second time as RsrcIdOfTheStreams.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordTwinsTest,
    ::testing::Values(Twins{"CidMid", CidMidBindingType, server::CidMidBindingType},
                      Twins{"RsrcId", RsrcIdBindingType, server::RsrcIdBindingType},
                      Twins{"RsrcIdOfTheStreams", RsrcIdBindingType, datastream::RsrcIdBindingType},
                      Twins{"AcqSpecsCounterSpec", AcqSpecsCounterSpecBindingType,
                            server::AcqSpecsCounterSpecBindingType},
                      Twins{"AcqSpecsCreateSpec", AcqSpecsCreateSpecBindingType,
                            server::AcqSpecsCreateSpecBindingType},
                      Twins{"AcqSpecsInfo", AcqSpecsInfoBindingType,
                            server::AcqSpecsInfoBindingType},
                      Twins{"AcqSpecsListResult", AcqSpecsListResultBindingType,
                            server::AcqSpecsListResultBindingType},
                      Twins{"AcqSpecsFilterSpec", AcqSpecsFilterSpecBindingType,
                            server::AcqSpecsFilterSpecBindingType},
                      Twins{"AcqSpecsUpdateSpec", AcqSpecsUpdateSpecBindingType,
                            server::AcqSpecsUpdateSpecBindingType},
                      Twins{"DataStreamCreateSpec", DataStreamCreateSpecBindingType,
                            server::DataStreamCreateSpecBindingType},
                      Twins{"DataStreamProviderIdentifier", DataStreamProviderIdentifierBindingType,
                            datastream::DataStreamProviderIdentifierBindingType},
                      Twins{"DataStreamResult", DataStreamResultBindingType,
                            datastream::DataStreamResultBindingType}),
    [](const auto& c) { return c.param.name; });

// Works on the types alone and creates no value of either enumeration.
template <class Client, class Server>
void ExpectSameEnumeration() {
  EXPECT_EQ(Client::kId, Server::kId);
  // Copied into vectors so that number, spelling and order of the members all count: the same
  // members in another order would fail.
  EXPECT_EQ(std::vector<std::string_view>(std::begin(Client::kValues), std::end(Client::kValues)),
            std::vector<std::string_view>(std::begin(Server::kValues), std::end(Server::kValues)));
  EXPECT_EQ(base::reflect::TypeOf<Client>()->name, base::reflect::TypeOf<Server>()->name);
}

TEST(EnumerationTwinsTest, MembersAndIdsAreTheServers) {
  ExpectSameEnumeration<AcqSpecsStatusEnum, server::AcqSpecsStatusEnum>();
  ExpectSameEnumeration<QueryPredicateEnum, server::QueryPredicateEnum>();
  // The same client enumeration is held against a second counterpart, the one the stream records
  // use.
  ExpectSameEnumeration<QueryPredicateEnum, datastream::QueryPredicateEnum>();
  // Each pair has one member and one text that is not: membership depends on case, so "expired" is
  // refused where "EXPIRED" is accepted, and "ANY" is not a predicate at all.
  EXPECT_TRUE(AcqSpecsStatusEnum::AcqSpecsStatusEnum_("EXPIRED"));
  EXPECT_FALSE(AcqSpecsStatusEnum::AcqSpecsStatusEnum_("expired"));
  EXPECT_TRUE(QueryPredicateEnum::QueryPredicateEnum_("ALL"));
  EXPECT_FALSE(QueryPredicateEnum::QueryPredicateEnum_("ANY"));
}

// The wire fields, native fields and kinds the data-stream service reads a create spec with.
TEST(DataStreamCreateSpecTest, FieldsAreTheServicesTable) {
  // Compares with names written out here and not with a twin, so a change made on both sides at
  // once would still be noticed.
  const auto spec = Resolved(DataStreamCreateSpecBindingType());
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->Name(), "com.tuvora.peldor.data_stream.create_spec");
  EXPECT_EQ(FieldRows(*spec),
            (std::vector<std::string>{"client_id -> ClientId", "buffer -> Buffer"}));
  // Kinds are compared through their definition texts. Turning buffer into a plain integer, for
  // example, would change its text and fail the second check.
  EXPECT_EQ(DefinitionText(spec->Field("client_id")), DefinitionText(bindings::make::String()));
  EXPECT_EQ(DefinitionText(spec->Field("buffer")),
            DefinitionText(bindings::make::Optional(bindings::make::Integer())));
}

// Exists only because the skeleton needs a provider to be built. The test reads metadata and
// dispatches no operation, so each method just returns an error.
class UnusedAcqSpecs final : public server::AcqSpecsProvider {
 public:
  base::Result<std::string> Create(const server::AcqSpecsCreateSpec&,
                                   const dwixruntime::core::ExecutionContextPtr&) override {
    return {{}, base::Error::New("unused")};
  }
  base::Error Delete(const std::string&, const dwixruntime::core::ExecutionContextPtr&) override {
    return base::Error::New("unused");
  }
  base::Result<server::AcqSpecsInfo> Get(const std::string&,
                                         const dwixruntime::core::ExecutionContextPtr&) override {
    return {{}, base::Error::New("unused")};
  }
  base::Result<server::AcqSpecsListResult> List(
      const std::optional<server::AcqSpecsFilterSpec>&,
      const dwixruntime::core::ExecutionContextPtr&) override {
    return {{}, base::Error::New("unused")};
  }
  base::Error Update(const std::string&, const server::AcqSpecsUpdateSpec&,
                     const dwixruntime::core::ExecutionContextPtr&) override {
    return base::Error::New("unused");
  }
};

TEST(OperationInputTwinsTest, EveryAcqSpecsInputIsTheSkeletons) {
  const auto skeleton = server::NewAcqSpecsApiInterface(std::make_shared<UnusedAcqSpecs>());
  // Pairs each operation name with the function that builds the client's input for it. An
  // operation added to the client has to be added here as well to be compared.
  const struct {
    std::string_view operation;
    std::shared_ptr<const bindings::StructType> (*input)();
  } operations[] = {{"create", acqSpecsCreateInputType},
                    {"delete", acqSpecsDeleteInputType},
                    {"list", acqSpecsListInputType},
                    {"get", acqSpecsGetInputType},
                    {"update", acqSpecsUpdateInputType}};
  for (const auto& [operation, input] : operations) {
    // Looks the operation up by its wire name in the skeleton. A missing one ends the test here,
    // with the operation named, before the pointer is used.
    const auto* metadata = server::MethodMetadata(*skeleton, operation);
    ASSERT_NE(metadata, nullptr) << operation;
    const auto& served = *metadata->InputType();
    const auto client = input();
    // Checked against the literal as well as the skeleton, so the two cannot agree on a wrong
    // name.
    EXPECT_EQ(client->Name(), "operation-input") << operation;
    EXPECT_EQ(client->Name(), served.Name()) << operation;
    EXPECT_EQ(DefinitionText(client), DefinitionText(metadata->InputType())) << operation;
    // Compared as lists, so the order of the fields counts and not only which ones there are.
    std::vector<std::string> clientFields = client->FieldNames();
    EXPECT_EQ(clientFields, served.FieldNames()) << operation;
    // Arguments are handed over under their native names, as Arg("Spec", spec) is for the stream,
    // so these must agree in addition to the wire names.
    for (const std::string& field : clientFields) {
      EXPECT_EQ(client->CanonicalField(field), served.CanonicalField(field))
          << operation << "." << field;
    }
  }
}

// Fixes the input by written-out values, while the next test compares it with the skeleton;
// together they notice a change on one side and a change on both.
TEST(OperationInputTwinsTest, DataStreamCreateTakesTheSpecAlone) {
  const auto input = dataStreamCreateInputType();
  EXPECT_EQ(input->Name(), "operation-input");
  EXPECT_EQ(input->FieldNames(), std::vector<std::string>{"spec"});
  EXPECT_EQ(input->CanonicalField("spec"), "Spec");
  // The field has to refer to the spec by Ref, and the expected definition is built the same way
  // so that the two texts can match.
  EXPECT_EQ(DefinitionText(input->Field("spec")),
            DefinitionText(bindings::make::Ref(DataStreamCreateSpecBindingType)));
}

TEST(OperationInputTwinsTest, DataStreamCreateIsTheSkeletons) {
  // Only the metadata of "create" is read and nothing is dispatched, so no provider is given.
  const auto skeleton = server::NewDataStreamApiInterface(nullptr);
  const auto* metadata = server::MethodMetadata(*skeleton, "create");
  ASSERT_NE(metadata, nullptr);
  const auto client = dataStreamCreateInputType();
  // The definition covers names and kinds on the wire; the field names are compared once more as a
  // plain list, which makes a mismatch easier to read.
  EXPECT_EQ(DefinitionText(client), DefinitionText(metadata->InputType()));
  EXPECT_EQ(client->FieldNames(), metadata->InputType()->FieldNames());
}

}  // namespace
}  // namespace peldor::peldor_dwix_client_bindings
