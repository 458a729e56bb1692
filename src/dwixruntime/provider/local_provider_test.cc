/*
 * Tests a local provider mainly through the JSON-RPC handler on loopback, so that the error header
 * and the raw body are checked along with the decoded method result. Each test makes its own
 * provider with Provider() and registers the TestInterface built by TestService; where a test
 * needs a certain answer, it sets an error, an output or a stream on that interface before the
 * call. The interface also records the calls that reach it, which tells a refusal made before the
 * call from one made after it. The registration test calls the provider directly instead.
 */
#include "dwixruntime/provider/local_provider.h"

#include <gtest/gtest.h>

#include "dwixruntime/bindings/error_values.h"
#include "dwixruntime/bindings/std_errors.h"
#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/provider/loopback_test_util.h"
#include "dwixruntime/provider/result_reading_test_util.h"
#include "testing/dwix/test_interface.h"

namespace peldor::dwixruntime::provider {
namespace {

using log::LogCapture;
using testing::dwix::TestInterface;

// Spelled out here instead of taken from the bindings, so an id that changes there shows up as a
// failed comparison.
constexpr std::string_view kNotFoundId = "com.tuvora.dwix.std.errors.not_found";
constexpr std::string_view kInternal = "com.tuvora.dwix.std.errors.internal_server_error";
constexpr std::string_view kInvalidArgument = "com.tuvora.dwix.std.errors.invalid_argument";
constexpr std::string_view kUnexpectedInput = "com.tuvora.dwix.std.errors.unexpected_input";
constexpr std::string_view kOpNotFound = "com.tuvora.dwix.std.errors.operation_not_found";

// A structure definition any structure satisfies.
data::DataDefinitionPtr AnyStructure() {
  return data::NewStructDefinition("operation-input", data::FieldDefinitions{});
}

// Serves two ends: it is the output definition of "output", and as the input definition of
// "listinput" it is one that Invoke has to refuse, being no structure.
data::DataDefinitionPtr Strings() {
  return std::make_shared<data::ListDefinition>(std::make_shared<data::StringDefinition>());
}

// "t.svc" with the operations every test here calls.
std::shared_ptr<TestInterface> TestService(std::string id = "t.svc") {
  auto svc = std::make_shared<TestInterface>(std::move(id));
  svc->Define("echo", AnyStructure(), std::make_shared<data::StringDefinition>());
  svc->Define("take", AnyStructure(), std::make_shared<data::VoidDefinition>());
  svc->Define("fail", AnyStructure(), std::make_shared<data::VoidDefinition>());
  svc->Define("output", AnyStructure(), Strings());
  svc->Define("stream", AnyStructure(), std::make_shared<data::StringDefinition>());
  svc->Define("listinput", Strings(), std::make_shared<data::VoidDefinition>());
  return svc;
}

TEST(LocalProviderTest, IntrospectionServicesComeFirstThenRegisteredOnes) {
  // Has to exist before Provider() runs, because the line counted below is logged while the
  // provider is being made.
  LogCapture captured;
  auto provider = Provider();
  EXPECT_EQ(captured.Count(LogCapture::kInfo, "Loading Introspection Services"), 1);
  // Provider() passes an empty name, which is replaced by the default; the second provider keeps
  // the lower-case name it was given.
  EXPECT_EQ(provider->Name(), "LocalProvider");
  auto [named, err] = NewLocalProvider("localprovider", false);
  ASSERT_FALSE(err);
  EXPECT_EQ(named->Name(), "localprovider");

  ProviderOverLoopback loopback(provider);
  // Written in ascending order to match Sorted(), which is needed because the service list comes
  // in no defined order.
  const std::vector<std::string> introspection = {"com.tuvora.dwix.std.introspection.operation",
                                                  "com.tuvora.dwix.std.introspection.provider",
                                                  "com.tuvora.dwix.std.introspection.service"};
  auto before = loopback.Call("com.tuvora.dwix.std.introspection.service", "list");
  EXPECT_EQ(Sorted(TextsOf(before.result.Output())), introspection);

  // Registered between two calls, when no request is reading the map. The list is computed anew on
  // each call, so the second one has to show the new id.
  ASSERT_FALSE(provider->AddInterface(TestService()));
  EXPECT_EQ(captured.Count(LogCapture::kInfo, "Registered service t.svc"), 1);
  auto after = loopback.Call("com.tuvora.dwix.std.introspection.service", "list");
  std::vector<std::string> four = introspection;
  // "t.svc" sorts after the "com." ids, so appending it keeps the expected list in order.
  four.push_back("t.svc");
  EXPECT_EQ(Sorted(TextsOf(after.result.Output())), four);
}

TEST(LocalProviderTest, UnknownServiceOrOperation) {
  auto provider = Provider();
  auto svc = TestService();
  ASSERT_FALSE(provider->AddInterface(svc));
  ProviderOverLoopback loopback(provider);

  auto zz = loopback.Call("t.svc", "zz");
  EXPECT_EQ(zz.errorHeader, kOpNotFound);
  ASSERT_NE(zz.result.Error(), nullptr) << zz.body;
  EXPECT_EQ(zz.result.Error()->Name(), kOpNotFound);
  EXPECT_EQ(
      MessagesOf(zz.result.Error()),
      (std::vector<Message>{{"dwix.method.input.invalid.method", {"zz"}, "Invalid method 'zz'"}}));
  EXPECT_EQ(TextOf(FieldOf(zz.result.Error(), "error_type")), "OPERATION_NOT_FOUND");
  // Both lines are needed: FieldOf gives null for an absent field as well as for an unset one, and
  // HasField shows that this one is present but unset.
  EXPECT_TRUE(zz.result.Error()->HasField("data"));
  EXPECT_EQ(FieldOf(zz.result.Error(), "data"), nullptr);

  // Ids compare exactly.
  auto upper = loopback.Call("T.svc", "echo");
  EXPECT_EQ(upper.errorHeader, kOpNotFound);
  EXPECT_EQ(MessagesOf(upper.result.Error()),
            (std::vector<Message>{
                {"dwix.method.input.invalid.interface", {"T.svc"}, "Invalid interface 'T.svc'"}}));
  EXPECT_EQ(MessagesOf(loopback.Call("t.svc", "Echo").result.Error())[0].id,
            "dwix.method.input.invalid.method");
  // Neither the unknown operations nor the unknown service got as far as the interface: both
  // lookups fail before Invoke hands anything over.
  EXPECT_TRUE(svc->Calls().empty());
}

TEST(LocalProviderTest, InputMustBeAStructureOfAStructureOperation) {
  auto provider = Provider();
  auto svc = TestService();
  ASSERT_FALSE(provider->AddInterface(svc));
  ProviderOverLoopback loopback(provider);
  LogCapture captured;

  // A null, an array that merely holds a structure, and a text: none is a structure at the top
  // level. Each logs the same line, hence the count of 3 after the loop.
  for (const char* input : {"null", R"([{"STRUCTURE":{"s":{}}}])", R"("text")"}) {
    auto reply = loopback.Call("t.svc", "take", input);
    EXPECT_EQ(reply.errorHeader, kInvalidArgument) << input;
    EXPECT_EQ(MessagesOf(reply.result.Error()),
              (std::vector<Message>{
                  {"dwix.method.input.invalid", {"take"}, "Invalid input to method 'take'"}}))
        << input;
  }
  EXPECT_TRUE(svc->Calls().empty());
  EXPECT_EQ(captured.Count(LogCapture::kError, "Expected input of type STRUCTURE but found nil"),
            3);

  // The input sent is a proper structure here. What fails is the operation's own declared input, a
  // LIST, so the answer is an internal server error and not an invalid argument.
  auto listInput = loopback.Call("t.svc", "listinput");
  EXPECT_EQ(listInput.errorHeader, kInternal);
  EXPECT_EQ(MessagesOf(listInput.result.Error()),
            (std::vector<Message>{{"dwix.method.input.invalid.definition",
                                   {"listinput"},
                                   "Invalid input definition to method 'listinput'"}}));
  EXPECT_TRUE(svc->Calls().empty());

  // The input is handed on as it came, without a check against the input definition.
  auto taken = loopback.Call("t.svc", "take", R"({"STRUCTURE":{"other":{"x":5}}})");
  EXPECT_TRUE(taken.errorHeader.empty()) << taken.body;
  ASSERT_EQ(svc->Calls().size(), 1u);
  // The definition is named "operation-input" and the value "other", so a check against the
  // definition's name would have stopped this call.
  EXPECT_EQ(data::AsStructBase(svc->Calls()[0].input)->Name(), "other");
}

// Uses the same factory as the provider's own refusals, so an error set on the test interface has
// the fields of a standard one.
std::shared_ptr<data::ErrorValue> StdError(const bindings::ErrorDefinitionPtr& def,
                                           std::string_view msgId, l10n::MessageArgs args) {
  return bindings::CreateErrorValueFromMessageId(def, msgId, std::move(args));
}

// Calls "fail" four times, changing what the interface answers before each call: an undeclared
// error, an implicitly declared one, a malformed one, and finally an error with an output beside
// it.
TEST(LocalProviderTest, ReportedErrorsMustBeDeclaredAndWellFormed) {
  auto provider = Provider();
  auto svc = TestService();
  ASSERT_FALSE(provider->AddInterface(svc));
  ProviderOverLoopback loopback(provider);

  // An error the operation does not declare: the reason first, then the error's own messages.
  svc->SetError(StdError(bindings::NOT_FOUND_ERROR_DEF(), "dwix.introspection.service.not_found",
                         {{"serviceName", "s"}}));
  auto undeclared = loopback.Call("t.svc", "fail");
  EXPECT_EQ(undeclared.errorHeader, kInternal);
  // validateError passes its arguments by key; on the wire they are a plain list, the error's name
  // before the method's, as the text uses them.
  EXPECT_EQ(MessagesOf(undeclared.result.Error()),
            (std::vector<Message>{
                {"dwix.method.status.errors.invalid",
                 {std::string(kNotFoundId), "fail"},
                 "Invalid error 'com.tuvora.dwix.std.errors.not_found' "
                 "reported from method 'fail'"},
                {"dwix.introspection.service.not_found", {"s"}, "Service 's' not found"}}));

  // The four implicit errors count as declared everywhere.
  auto unexpected = StdError(bindings::UNEXPECTED_INPUT_ERROR_DEF(), "dwix.method.input.invalid",
                             {{"methodId", "fail"}});
  svc->SetError(unexpected);
  auto passed = loopback.Call("t.svc", "fail");
  EXPECT_EQ(passed.errorHeader, kUnexpectedInput);
  // Compared with the messages of the error as it was set, so a sound error has to cross the wire
  // as it is and not wrapped in another.
  EXPECT_EQ(MessagesOf(passed.result.Error()), MessagesOf(unexpected));

  // A declared error that fails its definition: the validation messages first.
  auto malformed = data::NewErrorValue(std::string(kInvalidArgument));
  // "data" and "error_type" are present but unset, while "messages" is left out altogether. The
  // error's name counts as declared, so it gets past the name check and is judged by its
  // definition.
  malformed->SetField("data", data::NewOptionalValue());
  malformed->SetField("error_type", data::NewOptionalValue());
  svc->SetError(malformed);
  auto refused = loopback.Call("t.svc", "fail");
  EXPECT_EQ(refused.errorHeader, kInternal);
  auto messages = MessagesOf(refused.result.Error());
  ASSERT_FALSE(messages.empty()) << refused.body;
  // Looks just for the field's name, so the test does not depend on the exact wording or on how
  // many messages follow.
  EXPECT_NE(messages[0].defaultMessage.find("messages"), std::string::npos)
      << messages[0] << " names the missing field";

  // Output and error together: only the error goes on.
  svc->SetError(unexpected);
  svc->SetOutput(data::NewStringValue("ignored"));
  auto both = loopback.Call("t.svc", "fail");
  EXPECT_EQ(both.errorHeader, kUnexpectedInput);
  EXPECT_EQ(both.result.Output(), nullptr);
  // The decoded result alone could hide an output sent beside the error, so the raw body is
  // searched too.
  EXPECT_EQ(both.body.find("ignored"), std::string::npos) << both.body;
}

TEST(LocalProviderTest, OutputsAreCheckedStreamsAreNot) {
  auto provider = Provider();
  auto svc = TestService();
  ASSERT_FALSE(provider->AddInterface(svc));
  ProviderOverLoopback loopback(provider);
  LogCapture captured;

  // No output has been set yet, so "echo", which is declared to answer a STRING, is called and
  // then fails its output check.
  auto echoed = loopback.Call("t.svc", "echo");
  EXPECT_EQ(echoed.errorHeader, kInternal);
  auto messages = MessagesOf(echoed.result.Error());
  ASSERT_EQ(messages.size(), 1u) << echoed.body;
  EXPECT_EQ(messages[0].id, "dwix.data.validate.mismatch");
  EXPECT_EQ(captured.Count(LogCapture::kError, "Output validation failed for method echo"), 1);

  // One STRING in a LIST fits what Strings() declares, so this output has to come back without an
  // error header.
  auto list = data::NewListValue();
  list->Add(data::NewStringValue("a"));
  svc->SetOutput(list);
  auto output = loopback.Call("t.svc", "output");
  EXPECT_TRUE(output.errorHeader.empty());
  EXPECT_EQ(TextsOf(output.result.Output()), (std::vector<std::string>{"a"}));

  // A stream's results would fail the output definition; they pass unexamined.
  svc->SetStream({core::MethodResult(data::NewIntegerValue(7), nullptr)});
  auto streamed = loopback.Call("t.svc", "stream");
  EXPECT_TRUE(streamed.errorHeader.empty());
  // The raw body is searched because Reply::result is read from a plain reply, not from a stream.
  EXPECT_NE(streamed.body.find(R"({"output":7})"), std::string::npos) << streamed.body;
}

TEST(LocalProviderTest, Registration) {
  LogCapture captured;
  // Without the introspection services the provider starts empty, so the ids used below are the
  // only ones in play.
  auto provider = Provider(false);
  auto first = TestService();
  ASSERT_FALSE(provider->AddInterface(first));
  // A different object under the same id: the id alone decides what counts as a duplicate.
  base::Error duplicate = provider->AddInterface(TestService());
  ASSERT_TRUE(duplicate);
  // The trailing space is part of the text, in the returned error as well as in the log line.
  EXPECT_EQ(duplicate.Text(), "Duplicate interface t.svc found. Registration failed ");
  EXPECT_EQ(
      captured.Count(LogCapture::kError, "Duplicate interface t.svc found. Registration failed "),
      1);

  // The first registration stays: its calls reach it.
  provider->Invoke("t.svc", "take", data::NewStructValue("s"), nullptr);
  // Asked of the first object: had the duplicate replaced it, this count would be 0.
  EXPECT_EQ(first->Calls().size(), 1u);

  // "t.svc" is taken, so the loop stops at the second element. "a.svc" is already in and answers
  // the call below; "b.svc" was never tried, so its call finds no service.
  base::Error stopped = provider->AddInterfaces(std::vector<std::shared_ptr<core::ApiInterface>>{
      TestService("a.svc"), TestService("t.svc"), TestService("b.svc")});
  EXPECT_EQ(stopped.Text(), "Duplicate interface t.svc found. Registration failed ");
  EXPECT_EQ(provider->Invoke("a.svc", "take", data::NewStructValue("s"), nullptr).Error(), nullptr);
  EXPECT_EQ(provider->Invoke("b.svc", "take", data::NewStructValue("s"), nullptr).Error()->Name(),
            kOpNotFound);

  EXPECT_EQ(provider->AddInterface(nullptr).Text(), "interface cannot be nil");
  EXPECT_EQ(provider->AddInterfaces(std::nullopt).Text(), "interfaces cannot be nil");
  EXPECT_EQ(provider->RegisterInterfaces(std::nullopt).Text(), "interfaces cannot be nil");
  // Unlike the absent list above, an empty one passes the has_value test, and the loop then runs
  // zero times and reports success.
  EXPECT_FALSE(provider->AddInterfaces(std::vector<std::shared_ptr<core::ApiInterface>>{}));
}

// The introspection services refer back to the introspector that keeps every registered
// service: dropping the provider frees it all.
TEST(LocalProviderTest, DroppingTheProviderFreesItsServices) {
  auto svc = TestService();
  // Weak pointers watch the objects without owning them; a shared_ptr kept here would hold them
  // alive and defeat the checks at the end.
  std::weak_ptr<TestInterface> registered = svc;
  std::weak_ptr<LocalProvider> dropped;
  {
    auto provider = Provider();
    dropped = provider;
    // Moved, not copied, so that the test gives up its own share of the service.
    ASSERT_FALSE(provider->AddInterface(std::move(svc)));
    // The handler receives a share of the provider, so the checks below also need the server to
    // let go of it when loopback is destroyed at the end of this scope.
    ProviderOverLoopback loopback(provider);
    // One introspection service and one registered service are called, so a share left behind by
    // serving a call would show up below too.
    EXPECT_EQ(loopback.Call("com.tuvora.dwix.std.introspection.service", "list").errorHeader, "");
    EXPECT_EQ(loopback.Call("t.svc", "take").errorHeader, "");
  }
  EXPECT_TRUE(dropped.expired());
  // Checked apart from the provider: an ownership cycle between the introspector and its services
  // could outlive the provider and still hold this one.
  EXPECT_TRUE(registered.expired());
}

}  // namespace
}  // namespace peldor::dwixruntime::provider
