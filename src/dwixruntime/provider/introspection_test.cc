/*
 * Checks introspection mostly from the caller's side: providers are filled with TestInterface
 * services and called over a loopback, and the replies are read as data values. FieldDefinition
 * and FieldNames walk described structures, whose "fields" is a list of key and value entries,
 * while Sha512 works out expected checksums apart from the code under test. The checksum tests
 * call ComputeCheckSum directly, and the last one also compares it with what the provider service
 * reports.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>

#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/provider/introspection_forms.h"
#include "dwixruntime/provider/local_provider.h"
#include "dwixruntime/provider/loopback_test_util.h"
#include "dwixruntime/provider/result_reading_test_util.h"
#include "testing/dwix/test_interface.h"

namespace peldor::dwixruntime::provider {
namespace {

using testing::dwix::TestInterface;

// Spelled out here, so a change of the service's id in the code makes the calls below miss it.
constexpr std::string_view kOperationService = "com.tuvora.dwix.std.introspection.operation";
constexpr std::string_view kNotFound = "com.tuvora.dwix.std.errors.not_found";

// The definition of field `key` in a described structure or error.
data::DataValuePtr FieldDefinition(const data::DataValuePtr& described, std::string_view key) {
  // A described structure holds its fields as a list of entries, not as fields of its own, so a
  // field is found by comparing each entry's "key".
  for (const auto& entry : ItemsOf(FieldOf(described, "fields"))) {
    if (TextOf(FieldOf(entry, "key")) == key) return FieldOf(entry, "value");
  }
  // ADD_FAILURE marks the test as failed but does not stop it, and the fatal gtest macros cannot
  // be used in a function that returns a value. The caller therefore goes on with null.
  ADD_FAILURE() << "no field " << key;
  return nullptr;
}

std::vector<std::string> FieldNames(const data::DataValuePtr& described) {
  std::vector<std::string> names;
  for (const auto& entry : ItemsOf(FieldOf(described, "fields"))) {
    names.push_back(TextOf(FieldOf(entry, "key")));
  }
  // Sorted, so that expectations do not depend on the order in which the entries were described.
  return Sorted(names);
}

// The lower-case hexadecimal SHA-512 of `bytes`.
std::string Sha512(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> sum{};
  unsigned int size = 0;
  // Hashes everything in one step, where the introspector feeds its digest piece by piece. Equal
  // sums therefore also show that the pieces are joined with nothing between them.
  EVP_Digest(bytes.data(), bytes.size(), sum.data(), &size, EVP_sha512(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex.push_back(kDigits[sum[i] >> 4]);
    hex.push_back(kDigits[sum[i] & 0xf]);
  }
  return hex;
}

TEST(IntrospectionTest, ServicesAndOperationsOfAService) {
  auto provider = Provider();
  auto svc = std::make_shared<TestInterface>("t.svc");
  svc->Define("echo", data::NewStructDefinition("operation-input", data::FieldDefinitions{}),
              std::make_shared<data::VoidDefinition>());
  // A true result here means that the interface was not added, so the test stops before it calls a
  // provider without it.
  ASSERT_FALSE(provider->AddInterface(svc));
  ProviderOverLoopback loopback(provider);

  // One introspection service is asked about another, which works only if the provider has them
  // registered like ordinary services.
  auto info =
      loopback.Call("com.tuvora.dwix.std.introspection.service", "get",
                    OperationInput(R"("id":"com.tuvora.dwix.std.introspection.operation")"));
  EXPECT_EQ(data::AsStructBase(info.result.Output())->Name(), kServiceInfoName);
  EXPECT_EQ(Sorted(TextsOf(FieldOf(info.result.Output(), "operations"))),
            (std::vector<std::string>{"get", "list"}));
  EXPECT_EQ(
      TextsOf(loopback.Call(kOperationService, "list", OperationInput(R"("service_id":"t.svc")"))
                  .result.Output()),
      (std::vector<std::string>{"echo"}));
}

TEST(IntrospectionTest, UnknownServicesAndOperationsAreNotFound) {
  auto provider = Provider();
  ASSERT_FALSE(provider->AddInterface(std::make_shared<TestInterface>("t.svc")));
  ProviderOverLoopback loopback(provider);

  auto none = loopback.Call(kOperationService, "list", OperationInput(R"("service_id":"x.none")"));
  EXPECT_EQ(none.errorHeader, kNotFound);
  // Checks the message id, its argument values and the default text with the argument already
  // filled in.
  EXPECT_EQ(
      MessagesOf(none.result.Error()),
      (std::vector<Message>{
          {"dwix.introspection.service.not_found", {"x.none"}, "Service 'x.none' not found"}}));
  EXPECT_EQ(TextOf(FieldOf(none.result.Error(), "error_type")), "NOT_FOUND");

  // "t.svc" is registered but has no operations, so the lookup gets past the service and fails on
  // the operation. That gives the other message id.
  auto zz = loopback.Call(kOperationService, "get",
                          OperationInput(R"("service_id":"t.svc","operation_id":"zz")"));
  EXPECT_EQ(zz.errorHeader, kNotFound);
  // Fatal, because the next lines index the first message and an empty list would be read past its
  // end.
  ASSERT_EQ(MessagesOf(zz.result.Error()).size(), 1u) << zz.body;
  EXPECT_EQ(MessagesOf(zz.result.Error())[0].id, "dwix.introspection.operation.not_found");
  EXPECT_EQ(MessagesOf(zz.result.Error())[0].defaultMessage,
            "Operation 'zz' is not found in service 't.svc'");

  // A missing or non-text field names no service.
  for (const char* input : {"", R"("service_id":5)"}) {
    // InputText turns both inputs into "", and the service is looked up before the operation, so
    // the absent "operation_id" is not what gets reported.
    auto missing = loopback.Call(kOperationService, "get", OperationInput(input));
    EXPECT_EQ(MessagesOf(missing.result.Error()),
              (std::vector<Message>{
                  {"dwix.introspection.service.not_found", {""}, "Service '' not found"}}))
        << input;
  }
}

TEST(IntrospectionTest, DescribesTheOperationGetItself) {
  ProviderOverLoopback loopback(Provider());
  auto reply =
      loopback.Call(kOperationService, "get",
                    OperationInput(R"("service_id":"com.tuvora.dwix.std.introspection.operation",)"
                                   R"("operation_id":"get")"));
  // Fatal, since the rest of the test reads the output, which an error reply would not carry.
  ASSERT_TRUE(reply.errorHeader.empty()) << reply.body;
  const data::DataValuePtr info = reply.result.Output();

  std::vector<std::string> errors;
  for (const auto& error : ItemsOf(FieldOf(info, "error_definitions"))) {
    EXPECT_EQ(TextOf(FieldOf(error, "type")), "ERROR");
    errors.push_back(TextOf(FieldOf(error, "name")));
  }
  // A name before `::` is looked up among namespaces and types only, so this variable does not
  // hide the namespace in the statement below.
  const std::string std = "com.tuvora.dwix.std.errors.";
  // Compared unsorted, because the order is part of the contract: five declared errors in
  // ascending order, then the four introspection errors. Those four appear twice, and only
  // operation_not_found appears once.
  EXPECT_EQ(errors, (std::vector<std::string>{
                        std + "internal_server_error", std + "invalid_argument", std + "not_found",
                        std + "operation_not_found", std + "unexpected_input",
                        std + "internal_server_error", std + "invalid_argument", std + "not_found",
                        std + "unexpected_input"}));

  const auto input = FieldOf(info, "input_definition");
  EXPECT_EQ(TextOf(FieldOf(input, "type")), "STRUCTURE");
  EXPECT_EQ(TextOf(FieldOf(input, "name")), "operation-input");
  EXPECT_EQ(FieldNames(input), (std::vector<std::string>{"operation_id", "service_id"}));
  EXPECT_EQ(TextOf(FieldOf(FieldDefinition(input, "service_id"), "type")), "STRING");

  // operation.info -> input_definition is the data_definition structure, whose own references
  // are described by name only.
  const auto output = FieldOf(info, "output_definition");
  EXPECT_EQ(TextOf(FieldOf(output, "name")), kOperationInfoName);
  const auto dataDefinition = FieldDefinition(output, "input_definition");
  EXPECT_EQ(TextOf(FieldOf(dataDefinition, "type")), "STRUCTURE");
  EXPECT_EQ(TextOf(FieldOf(dataDefinition, "name")), kDataDefinitionName);
  EXPECT_EQ(FieldNames(dataDefinition),
            (std::vector<std::string>{"element_definition", "fields", "name", "type"}));
  // The recursive field is an OPTIONAL around a reference. The reference carries the structure's
  // name and no "fields", which is where the description of the cycle ends.
  const auto element = FieldDefinition(dataDefinition, "element_definition");
  EXPECT_EQ(TextOf(FieldOf(element, "type")), "OPTIONAL");
  const auto ref = FieldOf(element, "element_definition");
  EXPECT_EQ(TextOf(FieldOf(ref, "type")), "STRUCTURE_REF");
  EXPECT_EQ(TextOf(FieldOf(ref, "name")), kDataDefinitionName);
  EXPECT_EQ(FieldOf(ref, "fields"), nullptr);
  // The definition of "fields" is wrapped twice, so two steps through "element_definition" lead to
  // the entry structure. Its "value" closes the second cycle and must be a reference too.
  const auto entry =
      FieldOf(FieldOf(FieldDefinition(dataDefinition, "fields"), "element_definition"),
              "element_definition");
  EXPECT_EQ(TextOf(FieldOf(entry, "name")), "map-entry");
  EXPECT_EQ(TextOf(FieldOf(FieldDefinition(entry, "value"), "type")), "STRUCTURE_REF");
}

TEST(IntrospectionTest, KindsAreDescribedByTheirIntrospectionNames) {
  auto provider = Provider();
  auto svc = std::make_shared<TestInterface>("t.svc");
  svc->Define("kinds",
              data::NewStructDefinition(
                  "operation-input",
                  data::FieldDefinitions{{"n", std::make_shared<data::IntegerDefinition>()},
                                         {"b", std::make_shared<data::BlobDefinition>()}}),
              std::make_shared<data::OptionalDefinition>(std::make_shared<data::ListDefinition>(
                  std::make_shared<data::DoubleDefinition>())));
  ASSERT_FALSE(provider->AddInterface(svc));
  ProviderOverLoopback loopback(provider);
  auto reply = loopback.Call(kOperationService, "get",
                             OperationInput(R"("service_id":"t.svc","operation_id":"kinds")"));
  ASSERT_TRUE(reply.errorHeader.empty()) << reply.body;

  const auto input = FieldOf(reply.result.Output(), "input_definition");
  // INTEGER and BLOB are the kinds whose described text differs from their own name, so these two
  // checks cover the exceptions in introspectionTypeMap.
  EXPECT_EQ(TextOf(FieldOf(FieldDefinition(input, "n"), "type")), "LONG");
  EXPECT_EQ(TextOf(FieldOf(FieldDefinition(input, "b"), "type")), "BINARY");

  const auto optional = FieldOf(reply.result.Output(), "output_definition");
  EXPECT_EQ(TextOf(FieldOf(optional, "type")), "OPTIONAL");
  const auto list = FieldOf(optional, "element_definition");
  EXPECT_EQ(TextOf(FieldOf(list, "type")), "LIST");
  const auto element = FieldOf(list, "element_definition");
  EXPECT_EQ(TextOf(FieldOf(element, "type")), "DOUBLE");
  // Only structures have a name and fields to describe; for the wrappers and the scalar both must
  // read as null.
  for (const auto& described : {optional, list, element}) {
    EXPECT_EQ(FieldOf(described, "name"), nullptr);
    EXPECT_EQ(FieldOf(described, "fields"), nullptr);
  }
  // DOUBLE is the innermost kind and wraps nothing, so the chain of element definitions ends here.
  EXPECT_EQ(FieldOf(element, "element_definition"), nullptr);
}

TEST(IntrospectionChecksumTest, CoversIdsNamesAndMethodTexts) {
  auto a = std::make_shared<TestInterface>("a");
  // The sum of "a" alone can match only if no other service is registered, so this provider must
  // come without the introspection services.
  auto provider = Provider(false);
  ASSERT_FALSE(provider->AddInterface(a));
  EXPECT_EQ(provider->ComputeCheckSum(), Sha512("a"));
  // The interface changes after it was registered. The new sum shows that the provider reads the
  // live object, and that an operation defined with null adds its name but no definition text.
  a->Define("b", nullptr);
  EXPECT_EQ(provider->ComputeCheckSum(), Sha512("ab")) << "computed anew on each call";
}

TEST(IntrospectionChecksumTest, IndependentOfOrderAndChangedByDefinitions) {
  // Builds a new service on each call, so the providers below share no objects and equal sums can
  // come only from equal definitions.
  const auto service = [](const std::string& id, data::DataDefinitionPtr output) {
    auto svc = std::make_shared<TestInterface>(id);
    svc->Define("op", data::NewStructDefinition("operation-input", data::FieldDefinitions{}),
                std::move(output));
    return svc;
  };
  const auto stringOut = [] { return std::make_shared<data::StringDefinition>(); };
  auto first = Provider();
  ASSERT_FALSE(first->AddInterface(service("x.svc", stringOut())));
  ASSERT_FALSE(first->AddInterface(service("y.svc", stringOut())));
  auto second = Provider();
  ASSERT_FALSE(second->AddInterface(service("y.svc", stringOut())));
  ASSERT_FALSE(second->AddInterface(service("x.svc", stringOut())));
  const std::string sum = first->ComputeCheckSum();
  // SHA-512 gives 64 bytes, written as two hexadecimal digits each: 128 characters.
  EXPECT_EQ(sum.size(), 128u);
  EXPECT_EQ(sum.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(second->ComputeCheckSum(), sum);

  auto changed = Provider();
  ASSERT_FALSE(changed->AddInterface(service("x.svc", stringOut())));
  // Ids and operation names are the same as in `first`; only the output of "y.svc" is now a LIST
  // of STRING. The sum can differ only through the method's text.
  ASSERT_FALSE(
      changed->AddInterface(service("y.svc", std::make_shared<data::ListDefinition>(stringOut()))));
  EXPECT_NE(changed->ComputeCheckSum(), sum);

  // `first` has not changed since `sum` was taken, so the checksum reported over the loopback must
  // equal the one computed directly.
  ProviderOverLoopback loopback(first);
  auto info = loopback.Call("com.tuvora.dwix.std.introspection.provider", "get");
  EXPECT_EQ(data::AsStructBase(info.result.Output())->Name(), kProviderInfoName);
  EXPECT_EQ(TextOf(FieldOf(info.result.Output(), "id")), kProviderInfoName);
  EXPECT_EQ(TextOf(FieldOf(info.result.Output(), "checksum")), sum);
}

}  // namespace
}  // namespace peldor::dwixruntime::provider
