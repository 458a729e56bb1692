/*
 * Exercises a skeleton built by NewApiSkeleton over a small service of its own, whose records,
 * bindings, provider interface and operation table have the same form as those of a real service.
 * The table mixes sound operations with ones whose error, output or definition is broken on
 * purpose, so each way a call can be refused has an operation that leads there. Calls travel
 * either through the loopback server, as JSON that passes the local provider before the skeleton,
 * or straight into the skeleton's Invoke. A stub provider counts what reaches it, which tells
 * refusals made before the provider call from those made after it.
 */
#include "dwixgen/peldor/api_skeleton.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/panic.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/log/log_capture.h"

// A small service declared with the same tables as the services of the API.
namespace peldor::dwixgen::peldor::probes {

namespace bindings = dwixruntime::bindings;
namespace core = dwixruntime::core;

// The input record: Name is required and Size may be absent, which the native types mirror with a
// plain string and a std::optional. The record comes first, then the binding function that needs
// it complete, and last GetType_, which calls that function.
struct ProbeSpec : bindings::LoggedStructureOf<ProbeSpec> {
  std::string Name;
  std::optional<int64_t> Size;
  bindings::BindingTypePtr GetType_() const override;
};
// The native names "Name" and "Size" used in ProbeSpecBindingType are the fields listed here, so a
// renamed member has to change in both places.
PELDOR_RECORD(ProbeSpec, "probes", PELDOR_FIELD(Name, ""), PELDOR_FIELD(Size, ""))

struct ProbeInfo : bindings::LoggedStructureOf<ProbeInfo> {
  std::string Id;
  std::vector<std::string> Tags;
  bindings::BindingTypePtr GetType_() const override;
};
// As with ProbeSpec, the binding refers to these fields by their names as text, so a mismatch
// shows up as a conversion error at run time, not as a compile error.
PELDOR_RECORD(ProbeInfo, "probes", PELDOR_FIELD(Id, ""), PELDOR_FIELD(Tags, ""))

bindings::BindingTypePtr ProbeSpecBindingType() {
  using namespace bindings::make;
  // Each entry gives the wire name, the native name and the binding of a field. An input without
  // "name" fails to convert, while one without "size" leaves Size as nullopt.
  return bindings::NewRecordType<ProbeSpec>(
      "com.tuvora.peldor.probes.spec",
      {{"name", "Name", String()}, {"size", "Size", Optional(Integer())}});
}

bindings::BindingTypePtr ProbeInfoBindingType() {
  using namespace bindings::make;
  return bindings::NewRecordType<ProbeInfo>(
      "com.tuvora.peldor.probes.info",
      {{"id", "Id", Id()}, {"tags", "Tags", List<std::string>(String())}});
}

bindings::BindingTypePtr ProbeSpec::GetType_() const { return ProbeSpecBindingType(); }
bindings::BindingTypePtr ProbeInfo::GetType_() const { return ProbeInfoBindingType(); }

// Bindings that become definitions but that no record converts with: "id" is read from a native
// field the record lacks.
bindings::BindingTypePtr UnconvertibleInfoBindingType() {
  using namespace bindings::make;
  // The structure keeps the wire name of the sound info binding and differs in its field list. The
  // definition can still be built, so the operation is served and fails when the provider's answer
  // is converted.
  return bindings::NewRecordType<ProbeInfo>("com.tuvora.peldor.probes.info",
                                            {{"id", "NoSuchField", Id()}});
}

// A not_found binding that becomes a definition but cannot convert a NotFound, since "messages" is
// read from a native field that the error lacks. It keeps the standard id, so the skeleton selects
// it for the provider's not_found error and fails during the conversion.
std::shared_ptr<const bindings::ErrorType> UnconvertibleNotFoundBindingType() {
  using namespace bindings::make;
  return bindings::NewErrorType(
      dwixlib::dwix::std_::errors::kNotFound.id,
      {{"messages", List<dwixlib::dwix::std_::LocalizableMessage>(
                        Ref(dwixlib::dwix::std_::LocalizableMessageBindingType))}},
      base::reflect::TypeOf<dwixlib::dwix::std_::errors::NotFound>(),
      {{"messages", "NoSuchField"}});
}

// The provider form that Calls<> adapts: parameters in the order of the table, the execution
// context last, a Result for an operation with an output and a bare Error for a void one. The
// context does not count towards the arity, so Find has three parameters in the table.
class ProbesProvider {
 public:
  virtual ~ProbesProvider() = default;
  virtual base::Result<int64_t> Create(const ProbeSpec& spec,
                                       const core::ExecutionContextPtr& ctx) = 0;
  virtual base::Result<ProbeInfo> Describe(const core::ExecutionContextPtr& ctx) = 0;
  // An absent "spec" is visible as nullopt, but "tags" is a plain vector although the table
  // declares it optional, so the provider cannot tell an absent list from an empty one.
  virtual base::Result<ProbeInfo> Find(const std::string& id, const std::optional<ProbeSpec>& spec,
                                       const std::vector<std::string>& tags,
                                       const core::ExecutionContextPtr& ctx) = 0;
  virtual base::Result<std::vector<ProbeInfo>> List(const core::ExecutionContextPtr& ctx) = 0;
  virtual base::Error Remove(const std::string& id, const core::ExecutionContextPtr& ctx) = 0;
};

// Some provider methods serve two operations that differ in their bindings alone.
// "remove_strictly" is "remove" with an error binding that does not convert, "describe" has an
// output binding that does not convert, and "describe_undefined" has an output reference that
// resolves to null, so no method definition can be built for it. Tests below depend on the names,
// the declared errors and the number of operations, so a new entry also changes the list expected
// from Definition.
std::shared_ptr<core::ApiInterface> NewProbesApiInterface(std::shared_ptr<ProbesProvider> impl) {
  using namespace bindings::make;
  using namespace dwixlib::dwix::std_::errors;
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.probes",
       .skeletonName = "ProbesApiInterface",
       .operations = {
           {.name = "create",
            .parameters = {{"spec", "Spec", Ref(ProbeSpecBindingType)}},
            .output = Integer(),
            .errors = {kError, kInvalidArgument},
            .call = Calls<&ProbesProvider::Create>(impl)},
           {.name = "find",
            .parameters = {{"id", "Id", Id()},
                           {"spec", "Spec", Optional(Ref(ProbeSpecBindingType))},
                           {"tags", "Tags", Optional(List<std::string>(String()))}},
            .output = Ref(ProbeInfoBindingType),
            .errors = {kError, kNotFound},
            .call = Calls<&ProbesProvider::Find>(impl)},
           {.name = "list",
            .parameters = {},
            .output = List<ProbeInfo>(Ref(ProbeInfoBindingType)),
            .errors = {kError},
            .call = Calls<&ProbesProvider::List>(impl)},
           {.name = "remove",
            .parameters = {{"id", "Id", Id()}},
            .output = Void(),
            .errors = {kError, kNotFound, kUnauthorized},
            .call = Calls<&ProbesProvider::Remove>(impl)},
           {.name = "remove_strictly",
            .parameters = {{"id", "Id", Id()}},
            .output = Void(),
            .errors = {kError, {kNotFound, UnconvertibleNotFoundBindingType()}},
            .call = Calls<&ProbesProvider::Remove>(impl)},
           {.name = "describe",
            .parameters = {},
            .output = Ref(UnconvertibleInfoBindingType),
            .errors = {kError},
            .call = Calls<&ProbesProvider::Describe>(impl)},
           {.name = "describe_undefined",
            .parameters = {},
            .output = Ref([] { return bindings::BindingTypePtr(); }),
            .errors = {kError},
            .call = Calls<&ProbesProvider::Describe>(impl)},
       }});
}

}  // namespace peldor::dwixgen::peldor::probes

namespace peldor::dwixgen::peldor {
namespace {

namespace bindings = dwixruntime::bindings;
namespace core = dwixruntime::core;
namespace data = dwixruntime::data;
namespace std_errors = dwixlib::dwix::std_::errors;
using dwixruntime::log::LogCapture;
using dwixruntime::provider::FieldOf;
using dwixruntime::provider::ItemsOf;
using dwixruntime::provider::Message;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::TextOf;
using namespace probes;

// Must equal the .id in the table of NewProbesApiInterface, because loopback calls address the
// service by it.
constexpr std::string_view kService = "com.tuvora.peldor.probes";
// These are error ids as text, to compare with ErrorName. The ErrorKind constants used in the
// table share some of these names, which is why the errors namespace is only aliased here and not
// opened with a using directive.
constexpr std::string_view kInvalidArgument = "com.tuvora.dwix.std.errors.invalid_argument";
constexpr std::string_view kInternalServerError =
    "com.tuvora.dwix.std.errors.internal_server_error";
// Comes from the local provider when it finds no method definition, whereas the skeleton itself
// answers an unknown name with internal_server_error. Tests use the difference to tell which layer
// refused the call.
constexpr std::string_view kOperationNotFound = "com.tuvora.dwix.std.errors.operation_not_found";

// Records what it is called with and answers what the test set; safe from any thread.
class StubProvider final : public ProbesProvider {
 public:
  // The arguments of one Find, held by value because the references passed to Find need not
  // outlive the call.
  struct FindCall {
    std::string id;
    std::optional<ProbeSpec> spec;
    std::vector<std::string> tags;
  };

  base::Result<int64_t> Create(const ProbeSpec& spec, const core::ExecutionContextPtr&) override {
    calls_++;
    // The answer depends on both fields, so it shows that the whole record arrived: "abc" with
    // size 4 gives 3 + 4 = 7, and an absent size counts as 0.
    return {static_cast<int64_t>(spec.Name.size()) + spec.Size.value_or(0), error_};
  }

  base::Result<ProbeInfo> Describe(const core::ExecutionContextPtr&) override {
    calls_++;
    ProbeInfo info;
    info.Id = "described";
    // Leaves error_ out, so a failure of "describe" comes from converting the output and not from
    // an error of the provider.
    return {info, {}};
  }

  base::Result<ProbeInfo> Find(const std::string& id, const std::optional<ProbeSpec>& spec,
                               const std::vector<std::string>& tags,
                               const core::ExecutionContextPtr&) override {
    calls_++;
    {
      // Requests may run on several threads and push_back may reallocate, so the list is guarded;
      // the counter is atomic and needs no lock.
      std::lock_guard lock(mu_);
      finds_.push_back({id, spec, tags});
    }
    ProbeInfo info;
    info.Id = id;
    info.Tags = tags;
    // Echoes id and tags so that a test can match an answer with its call. The value is filled
    // even when error_ is set, and the skeleton then answers with the error.
    return {info, error_};
  }

  base::Result<std::vector<ProbeInfo>> List(const core::ExecutionContextPtr&) override {
    calls_++;
    // Two default records, with empty Id and no Tags: enough to check that a list keeps its number
    // of elements.
    return {std::vector<ProbeInfo>(2), error_};
  }

  base::Error Remove(const std::string&, const core::ExecutionContextPtr&) override {
    calls_++;
    return error_;
  }

  // Set before the calls.
  void Answer(base::Error err) { error_ = std::move(err); }
  int Calls() const { return calls_; }
  // Returns a copy made under the lock, so the caller can read it while other calls add to the
  // list.
  std::vector<FindCall> Finds() const {
    std::lock_guard lock(mu_);
    return finds_;
  }

 private:
  // Empty by default, which means success. It is not guarded by mu_: calls read it concurrently,
  // so Answer must not run while a call is in progress.
  base::Error error_;
  std::atomic<int> calls_ = 0;
  mutable std::mutex mu_;
  std::vector<FindCall> finds_;
};

// Fills messages, data and error type, so a test can see whether each part survives the
// conversion. The id and arguments of the message belong to this test, which shows that a declared
// error keeps the provider's own text.
std_errors::NotFound ProbeNotFound() {
  dwixlib::dwix::std_::LocalizableMessage message;
  message.Id = "probes.missing";
  message.DefaultMessage = "Probe p1 does not exist";
  message.Args = std::vector<std::string>{"p1"};
  std_errors::NotFound err;
  err.Messages = std::vector{message};
  err.Data = data::NewStructValue("probes.detail", {{"where", data::NewStringValue("shelf")}});
  err.ErrorType = std_errors::ErrorTypeEnum("NOT_FOUND");
  return err;
}

class SkeletonTest : public ::testing::Test {
 protected:
  // Declared before skeleton because members are initialised in this order and the skeleton is
  // built over the stub. The fixture keeps its own pointer to set answers and read the counters.
  std::shared_ptr<StubProvider> stub = std::make_shared<StubProvider>();
  std::shared_ptr<core::ApiInterface> skeleton = NewProbesApiInterface(stub);
};

class SkeletonOverLoopbackTest : public SkeletonTest {
 protected:
  // `members` is the JSON text of the input's fields without the braces around them; an empty text
  // sends an input without fields.
  dwixruntime::provider::ProviderOverLoopback::Reply Call(std::string_view op,
                                                          std::string_view members) {
    return served->Call(kService, op, OperationInput(members));
  }

  // The base fixture is constructed first, so the skeleton already exists when it is registered
  // here. Definition errors are logged before a test body starts and do not reach a LogCapture
  // created there.
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({skeleton});
};

// Parameters are read as id, spec, tags. The absent id has to end the reading, so exactly one
// message is expected; a second one about "name" would mean that spec was read too.
TEST_F(SkeletonOverLoopbackTest, AMissingRequiredParameterEndsTheCallBeforeLaterOnesAreRead) {
  LogCapture captured;
  // "spec" lacks its required "name" too, but is never read.
  auto reply =
      Call("find", R"("spec":{"OPTIONAL":{"STRUCTURE":{"com.tuvora.peldor.probes.spec":{}}}})");
  EXPECT_EQ(ErrorName(reply.result), kInvalidArgument);
  EXPECT_EQ(MessagesOf(reply.result.Error()),
            (std::vector<Message>{{"dwix.bindings.typeconverter.unexpected.runtime.value",
                                   {"nil", "STRING"},
                                   "Expected a value of type 'STRING', but received a value of "
                                   "type 'nil'"}}));
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1);
  EXPECT_EQ(stub->Calls(), 0);
}

// The call succeeds with "id" as the one known field, and "bogus" causes neither an error nor a
// log check of its own. The two absent optionals arrive in different forms: nullopt for the record
// and an empty vector for the list.
TEST_F(SkeletonOverLoopbackTest, AbsentOptionalsReachTheProviderEmptyAndUnknownFieldsAreIgnored) {
  auto reply = Call("find", R"("id":"p1","bogus":7)");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  ASSERT_EQ(stub->Finds().size(), 1u);
  StubProvider::FindCall call = stub->Finds()[0];
  EXPECT_EQ(call.id, "p1");
  EXPECT_EQ(call.spec, std::nullopt);
  EXPECT_TRUE(call.tags.empty());
  EXPECT_EQ(TextOf(FieldOf(reply.result.Output(), "id")), "p1");
}

// An optional travels wrapped in "OPTIONAL", and a record inside it additionally in "STRUCTURE"
// with its type name. The inner "size" is left out to show that an optional may be absent within a
// record that is present.
TEST_F(SkeletonOverLoopbackTest, PresentOptionalsReachTheProviderAsSent) {
  auto reply = Call("find", R"("id":"p1","tags":{"OPTIONAL":["a","b"]},
      "spec":{"OPTIONAL":{"STRUCTURE":{"com.tuvora.peldor.probes.spec":{"name":"n"}}}})");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  ASSERT_EQ(stub->Finds().size(), 1u);
  StubProvider::FindCall call = stub->Finds()[0];
  ASSERT_TRUE(call.spec.has_value());
  EXPECT_EQ(call.spec->Name, "n");
  EXPECT_EQ(call.spec->Size, std::nullopt);
  EXPECT_EQ(call.tags, (std::vector<std::string>{"a", "b"}));
}

TEST_F(SkeletonOverLoopbackTest, ARequiredRecordReachesTheProviderByValueAndMissingIsNil) {
  auto created = Call(
      "create",
      R"("spec":{"STRUCTURE":{"com.tuvora.peldor.probes.spec":{"name":"abc","size":{"OPTIONAL":4}}}})");
  ASSERT_TRUE(created.result.IsSuccess()) << created.body;
  EXPECT_NE(created.body.find(R"("output":7)"), std::string::npos) << created.body;

  // A record parameter is bound by reference, yet to the caller it is a STRUCTURE.
  LogCapture captured;
  // An input without "spec" fails in the conversion, so the call count stays at 1 from the
  // successful call above. The capture starts after that call and sees the log of this one.
  auto refused = Call("create", "");
  EXPECT_EQ(ErrorName(refused.result), kInvalidArgument);
  EXPECT_EQ(MessagesOf(refused.result.Error()),
            (std::vector<Message>{{"dwix.bindings.typeconverter.unexpected.runtime.value",
                                   {"nil", "STRUCTURE"},
                                   "Expected a value of type 'STRUCTURE', but received a value "
                                   "of type 'nil'"}}));
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1);
  EXPECT_EQ(stub->Calls(), 1);
}

TEST_F(SkeletonOverLoopbackTest, ANestedFieldThatFailsIsInvalidInput) {
  LogCapture captured;
  // The id is valid here, unlike in the test of the absent id, so the reading goes on to spec and
  // fails inside it.
  auto reply =
      Call("find",
           R"("id":"p1","spec":{"OPTIONAL":{"STRUCTURE":{"com.tuvora.peldor.probes.spec":{}}}})");
  EXPECT_EQ(ErrorName(reply.result), kInvalidArgument);
  std::vector<std::string> texts;
  for (const Message& m : MessagesOf(reply.result.Error())) texts.push_back(m.defaultMessage);
  // Checks for one message among several, because a failure in a nested field may also be reported
  // for the structures around it.
  EXPECT_THAT(texts, ::testing::Contains(
                         "Field 'name' missing from structure 'com.tuvora.peldor.probes.spec'"));
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1);
  EXPECT_EQ(stub->Calls(), 0);
}

TEST_F(SkeletonOverLoopbackTest, ADeclaredErrorReachesTheClientAsTheProviderFilledIt) {
  stub->Answer(std_errors::ToError(ProbeNotFound()));
  auto reply = Call("find", R"("id":"p1")");
  EXPECT_EQ(ErrorName(reply.result), "com.tuvora.dwix.std.errors.not_found");
  EXPECT_EQ(MessagesOf(reply.result.Error()),
            (std::vector<Message>{{"probes.missing", {"p1"}, "Probe p1 does not exist"}}));
  EXPECT_EQ(TextOf(FieldOf(reply.result.Error(), "error_type")), "NOT_FOUND");
  EXPECT_EQ(TextOf(FieldOf(FieldOf(reply.result.Error(), "data"), "where")), "shelf");
  // The error id is also carried in a header of the reply and must agree with the one in the
  // result.
  EXPECT_EQ(reply.errorHeader, "com.tuvora.dwix.std.errors.not_found");
}

// Covers a standard error that "find" does not list, as it declares error and not_found, and a
// plain error with no standard type. Both must look the same to the client.
TEST_F(SkeletonOverLoopbackTest, AnyErrorTheOperationDoesNotDeclareIsAnInternalServerError) {
  std_errors::Unauthorized undeclared;
  // Gives the undeclared error a message of its own, so the empty list expected below proves that
  // the provider's text is dropped and not passed on to the client.
  undeclared.Messages = ProbeNotFound().Messages;
  for (const base::Error& err :
       {std_errors::ToError(undeclared), base::Error::New("disk on fire")}) {
    stub->Answer(err);
    // Created inside the loop so that each error is counted alone; one capture around the loop
    // would count 2 after the second round.
    LogCapture captured;
    auto reply = Call("find", R"("id":"p1")");
    EXPECT_EQ(ErrorName(reply.result), kInternalServerError) << err.Text();
    EXPECT_TRUE(MessagesOf(reply.result.Error()).empty()) << err.Text();
    EXPECT_NE(FieldOf(reply.result.Error(), "messages"), nullptr) << "an empty list, not none";
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error returned by server"), 1);
  }
}

// The same provider error reaches the client as not_found through "find". Here the operation's own
// binding for that id fails, and the client gets the conversion messages with
// internal_server_error.
TEST_F(SkeletonOverLoopbackTest, ADeclaredErrorThatDoesNotConvertIsAnInternalServerError) {
  stub->Answer(std_errors::ToError(ProbeNotFound()));
  LogCapture captured;
  auto reply = Call("remove_strictly", R"("id":"p1")");
  EXPECT_EQ(ErrorName(reply.result), kInternalServerError);
  std::vector<std::string> ids;
  for (const Message& m : MessagesOf(reply.result.Error())) ids.push_back(m.id);
  EXPECT_THAT(ids, ::testing::Contains("dwix.bindings.typeconverter.struct.field.invalid"));
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error"), 1);
}

TEST_F(SkeletonOverLoopbackTest, AnOutputThatDoesNotConvertIsAnInternalServerError) {
  LogCapture captured;
  auto reply = Call("describe", "");
  EXPECT_EQ(ErrorName(reply.result), kInternalServerError);
  EXPECT_FALSE(MessagesOf(reply.result.Error()).empty());
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid output"), 1);
  // The provider has already run when its output fails to convert, so an internal_server_error
  // does not mean that the operation had no effect.
  EXPECT_EQ(stub->Calls(), 1);
}

TEST_F(SkeletonOverLoopbackTest, AVoidOperationAnswersTheVoidValueAndAListItsElements) {
  auto removed = Call("remove", R"("id":"p1")");
  ASSERT_TRUE(removed.result.IsSuccess()) << removed.body;
  EXPECT_NE(removed.body.find(R"("output":null)"), std::string::npos) << removed.body;
  // On the wire the void value is a JSON null, so its data type is checked on the value that
  // Invoke returns directly.
  auto direct = InvokeDirectly(*skeleton, "remove", WireValue(OperationInput(R"("id":"p1")")));
  ASSERT_NE(direct.Output(), nullptr);
  EXPECT_EQ(direct.Output()->Type(), data::VOID);

  auto listed = Call("list", "");
  ASSERT_TRUE(listed.result.IsSuccess()) << listed.body;
  EXPECT_EQ(ItemsOf(listed.result.Output()).size(), 2u);
}

TEST_F(SkeletonOverLoopbackTest, AMethodNameInAnotherCaseIsNoOperation) {
  auto reply = Call("Find", R"("id":"p1")");
  EXPECT_EQ(ErrorName(reply.result), kOperationNotFound);

  // Through the server the local provider finds no definition for "Find" and answers before
  // Invoke. The direct call goes round that check to reach the skeleton's own refusal, and the
  // capture starts here to count that one alone.
  LogCapture captured;
  auto direct = InvokeDirectly(*skeleton, "Find", WireValue(OperationInput(R"("id":"p1")")));
  EXPECT_EQ(ErrorName(direct), kInternalServerError);
  EXPECT_TRUE(MessagesOf(direct.Error()).empty());
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid method call"), 1);
  EXPECT_EQ(stub->Calls(), 0);
}

TEST_F(SkeletonTest, AnOperationWithoutDefinitionIsLoggedOnceAndNotServed) {
  LogCapture captured;
  // The fixture's skeleton logged its definition error before the capture existed, so a second one
  // is built while the capture is active.
  auto probe = NewProbesApiInterface(stub);
  int logged = 0;
  for (const std::string& text : captured.Texts(LogCapture::kError)) {
    // Of the seven operations a single one may be logged. This also proves that the two bindings
    // that fail to convert still become definitions.
    if (text.starts_with("Error in ConvertToDataDefinition for ")) {
      ++logged;
      // The log names the operation in camel case, "describeUndefined" for "describe_undefined".
      // The two spaces after the dash are intended: one ends the prefix and the other begins the
      // joined conversion errors.
      EXPECT_EQ(text,
                "Error in ConvertToDataDefinition for ProbesApiInterface.describeUndefined "
                "method's output -  Binding type cannot be nil");
    }
  }
  EXPECT_EQ(logged, 1);

  auto served = ServeOverLoopback({probe});
  auto reply = served->Call(kService, "describe_undefined", OperationInput());
  EXPECT_EQ(ErrorName(reply.result), kOperationNotFound);
  EXPECT_EQ(stub->Calls(), 0);
  EXPECT_EQ(
      probe->MethodDefinition(core::MethodIdentifier(probe->Identifier(), "describe_undefined")),
      nullptr);
}

TEST_F(SkeletonTest, AMethodDefinitionHoldsTheDeclaredAndTheImplicitErrors) {
  // The interface name inside the identifier is not compared.
  auto definition = skeleton->MethodDefinition(
      core::MethodIdentifier(core::InterfaceIdentifier("com.tuvora.peldor.other"), "find"));
  ASSERT_NE(definition, nullptr);
  std::vector<std::string> names;
  for (const auto& error : definition->ErrorDefinitions()) names.push_back(error->Name());
  // "find" declares just error and not_found; the other four are added to the definition. The list
  // is compared in order of name, not in the order of the table.
  EXPECT_EQ(names, (std::vector<std::string>{"com.tuvora.dwix.std.errors.error",
                                             "com.tuvora.dwix.std.errors.internal_server_error",
                                             "com.tuvora.dwix.std.errors.invalid_argument",
                                             "com.tuvora.dwix.std.errors.not_found",
                                             "com.tuvora.dwix.std.errors.operation_not_found",
                                             "com.tuvora.dwix.std.errors.unexpected_input"}));
  // The definition carries the service's own name, although the lookup used an identifier with
  // another interface name.
  EXPECT_EQ(definition->Identifier().FullyQualifiedName(), "com.tuvora.peldor.probes.find");
  EXPECT_EQ(skeleton->MethodDefinition(core::MethodIdentifier(skeleton->Identifier(), "nothing")),
            nullptr);
}

TEST_F(SkeletonTest, TheDefinitionListsTheOperationsUnderTheServiceId) {
  core::InterfaceDefinition definition = skeleton->Definition();
  EXPECT_EQ(definition.Identifier().Name(), kService);
  std::vector<std::string> operations;
  for (const auto& [name, id] : definition.MethodIdentifiers()) {
    operations.push_back(name);
    EXPECT_EQ(id.FullyQualifiedName(), std::string(kService) + "." + name);
  }
  // In order of name, not in the order of the table. "describe_undefined" is listed although it
  // has no method definition, so a listed operation is not necessarily one that can be called.
  EXPECT_EQ(operations, (std::vector<std::string>{"create", "describe", "describe_undefined",
                                                  "find", "list", "remove", "remove_strictly"}));
}

TEST_F(SkeletonTest, AnInputThatIsNoStructureIsInvalidInputForOperationsWithParameters) {
  // Neither null nor a string has fields to read, and both must end as invalid input without a
  // crash and without a provider call.
  for (const data::DataValuePtr& input :
       std::vector<data::DataValuePtr>{nullptr, data::NewStringValue("p1")}) {
    LogCapture captured;
    auto result = InvokeDirectly(*skeleton, "find", input);
    EXPECT_EQ(ErrorName(result), kInvalidArgument);
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1);
  }
  EXPECT_EQ(stub->Calls(), 0);

  // "list" has no parameters, so the same kind of input that "find" refuses is not looked at and
  // the provider is called.
  auto listed = InvokeDirectly(*skeleton, "list", data::NewStringValue("ignored"));
  EXPECT_TRUE(listed.IsSuccess());
  EXPECT_EQ(stub->Calls(), 1);
}

// Remove takes an id besides the context while the table gives no parameters, so 1 does not match
// 0. The fault is raised during construction, before any call could pass a wrong number of
// arguments.
TEST(SkeletonTableTest, AProviderMethodOfAnotherArityIsAFaultOfTheCode) {
  using namespace bindings::make;
  auto stub = std::make_shared<StubProvider>();
  EXPECT_THROW(NewApiSkeleton({.id = "com.tuvora.peldor.probes",
                               .skeletonName = "ProbesApiInterface",
                               .operations = {{.name = "remove",
                                               .parameters = {},
                                               .output = Void(),
                                               .errors = {},
                                               .call = Calls<&ProbesProvider::Remove>(stub)}}}),
               base::Panic);
}

TEST_F(SkeletonTest, SixteenThreadsShareOneSkeleton) {
  // Both inputs are built once and shared by the threads, so the calls also read the same values
  // concurrently.
  const data::DataValuePtr found = WireValue(OperationInput(R"("id":"p1","tags":["t"])"));
  const data::DataValuePtr missingId = WireValue(OperationInput());
  constexpr int kThreads = 16;
  constexpr int kRounds = 50;
  std::atomic<int> wrong = 0;
  {
    // The inner block joins the threads: each std::jthread joins in its destructor, so the
    // counters below are read after the last call has ended.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
          auto ok = InvokeDirectly(*skeleton, "find", found);
          auto refused = InvokeDirectly(*skeleton, "find", missingId);
          auto unknown = InvokeDirectly(*skeleton, "nothing", found);
          // Threads count mismatches in an atomic, and the main thread makes a single check at the
          // end. The id is compared to catch answers mixed up between calls, not just failures.
          if (!ok.IsSuccess() || TextOf(FieldOf(ok.Output(), "id")) != "p1" ||
              ErrorName(refused) != kInvalidArgument ||
              ErrorName(unknown) != kInternalServerError) {
            wrong++;
          }
        }
      });
    }
  }
  EXPECT_EQ(wrong, 0);
  // Each round makes three calls but only the accepted "find" reaches the provider, so 16 * 50 =
  // 800 calls are expected out of 2400.
  EXPECT_EQ(stub->Calls(), kThreads * kRounds);
}

}  // namespace
}  // namespace peldor::dwixgen::peldor
