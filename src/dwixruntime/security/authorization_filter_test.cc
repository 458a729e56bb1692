/*
 * Checks the authorization filter and the privilege provider together, on a chain made of a real
 * local provider, privileges read from a JSON test file, and a fake validator that records what it
 * is asked. A test builds a chain, calls an operation with a chosen execution context, and then
 * looks at the result, at the validator's record and at the calls that reached the service. Extra
 * handlers are added to the filter before its first call.
 */
#include "dwixruntime/security/authorization_filter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/provider/local_provider.h"
#include "dwixruntime/provider/result_reading_test_util.h"
#include "dwixruntime/security/privilege_provider.h"
#include "dwixruntime/security/security_fakes_test_util.h"
#include "testing/dwix/test_interface.h"
#include "testing/source_root.h"

namespace peldor::dwixruntime::security {
namespace {

using log::LogCapture;
using provider::MessagesOf;
using testing::dwix::TestInterface;

constexpr std::string_view kInternal = "com.tuvora.dwix.std.errors.internal_server_error";
constexpr std::string_view kUnauthorized = "com.tuvora.dwix.std.errors.unauthorized";

// Builds the real privilege provider from the test metadata; the expected names such as "OP",
// "PKG" and "L2" in the tests below come from that file, so the two must be changed together.
std::shared_ptr<PrivilegeProviderImpl> Privileges() {
  const std::string file =
      peldor::testing::SourceRoot() + "/src/dwixruntime/security/testdata/privileges.json";
  auto [metadata, err] = metadata::NewApiMetadata({file}, {file});
  EXPECT_FALSE(err) << err.Text();
  return NewPrivilegeProviderImpl(metadata);
}

// The input of "op": every way a resource id can stand in it.
std::shared_ptr<data::StructValue> OpInput() {
  auto vms = data::NewListValue();
  vms->Add(data::NewStringValue("vm-2"));
  vms->Add(data::NewStringValue("vm-3"));
  auto spec = data::NewStructValue(
      "Spec", {{"vms", vms},
               {"maybe", data::NewOptionalValue()},
               {"count", data::NewIntegerValue(4)},
               {"inner", data::NewStructValue("Inner", {{"host", data::NewStringValue("h-1")}})}});
  return data::NewStructValue("operation-input", {{"spec", spec},
                                                  {"vm", data::NewStringValue("vm-1")},
                                                  {"other", data::NewStringValue("vm-1")},
                                                  {"note", data::NewStringValue("free text")}});
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The filter in front of a local provider with one service, "p.q.svc". Each chain has its own
// service and validator, so recorded calls do not carry over from one chain to another.
struct AuthorizationChain {
  explicit AuthorizationChain(std::shared_ptr<FakeValidator> v = std::make_shared<FakeValidator>())
      : validator(std::move(v)) {
    auto [made, err] = provider::NewLocalProvider("", false);
    EXPECT_FALSE(err);
    // "nope" is registered as an operation like the others, but the privilege metadata does not
    // know it. A failure on it therefore comes from the privilege lookup and not from the local
    // provider.
    for (const char* op : {"op", "void", "nope"}) {
      svc->Define(op, data::NewStructDefinition("operation-input", data::FieldDefinitions{}),
                  std::make_shared<data::VoidDefinition>());
    }
    EXPECT_FALSE(made->AddInterface(svc));
    filter = std::make_shared<AuthorizationFilter>(made, Privileges(), validator);
  }

  core::MethodResult Call(std::string_view op, const core::ExecutionContextPtr& ctx) {
    return filter->Invoke("p.q.svc", op, OpInput(), ctx);
  }

  std::shared_ptr<TestInterface> svc = std::make_shared<TestInterface>("p.q.svc");
  std::shared_ptr<FakeValidator> validator;
  std::shared_ptr<AuthorizationFilter> filter;
};

// Puts the identity where the filter looks for it, wrapped by IdentityProperty. A plain wire value
// under the same key is not accepted as an identity, as the first test shows.
core::ExecutionContextPtr Authenticated(UserIdentityPtr identity) {
  auto security = core::NewSecurityContextImpl();
  security->SetProperty("authnIdentity", IdentityProperty(std::move(identity)));
  return core::NewExecutionContext(nullptr, security);
}

// A security context without an identity lets the call through and leaves the validator unasked. A
// missing security context, or an identity that cannot be converted, must fail instead.
TEST(AuthorizationFilterTest, WithoutAnIdentityThereIsNothingToCheck) {
  AuthorizationChain chain;
  LogCapture captured;
  EXPECT_EQ(chain.Call("op", WireContext({})).Error(), nullptr);
  EXPECT_TRUE(chain.validator->Calls().empty());
  EXPECT_EQ(chain.svc->Calls().size(), 1u);
  EXPECT_EQ(captured.Count(LogCapture::kDebug,
                           "Skipping authorization checks, because there is "
                           "no authentication data for: p.q.svc.op"),
            1);

  // The second case sends the identity as a JSON object naming "root". It stands under the right
  // key but is no stored identity, so it must neither count as that user nor as a call without an
  // identity.
  struct Case {
    core::ExecutionContextPtr ctx;
    std::string err;
  } cases[] = {
      {core::NewExecutionContext(nullptr, nullptr), "Missing Security Context"},
      {WireContext({{"authnIdentity", base::json::Value::Object(
                                          {{"userName", base::json::Value::String("root")}})}}),
       "An error occurred when trying to convert security's context authentication identity "
       "information"}};
  for (const Case& c : cases) {
    auto result = chain.Call("op", c.ctx);
    ASSERT_NE(result.Error(), nullptr) << c.err;
    EXPECT_EQ(result.Error()->Name(), kInternal);
    EXPECT_EQ(MessagesOf(result.Error())[0].defaultMessage,
              "Internal server error occured on authorization: " + c.err);
  }
  // Still the one call from the start of the test: neither failing case reached the service.
  EXPECT_EQ(chain.svc->Calls().size(), 1u);
}

TEST(AuthorizationFilterTest, TheValidatorGetsTheUserAndEveryPrivilege) {
  AuthorizationChain chain;
  ASSERT_EQ(chain.Call("op", Authenticated(Identity("alice", "LOCAL", {"g"}))).Error(), nullptr);
  ASSERT_EQ(chain.validator->Calls().size(), 1u);
  const FakeValidator::Call call = chain.validator->Calls()[0];
  EXPECT_EQ(call.user, "LOCAL\\alice");
  EXPECT_EQ(call.groups, std::vector<std::string>{"g"});

  // "vm-1" is named by two parameters, and "vms" of Spec has two entries ("spec.vms" and
  // "spec#again.vms"): their privileges are merged.
  std::map<std::string, std::vector<std::string>> got;
  for (const auto& [id, privileges] : call.privileges) {
    // Flattens an identifier into a readable key: the operation becomes "op:p.q.svc.op/", its
    // package "p.q/" with an empty type, and a resource "vm-1/VM". The privileges are sorted
    // because the order in which they were merged does not matter here.
    got[(id.IsOperation() ? "op:" : "") + id.Id() + "/" + id.ResourceType()] = Sorted(privileges);
  }
  EXPECT_EQ(got, (std::map<std::string, std::vector<std::string>>{{"op:p.q.svc.op/", {"OP"}},
                                                                  {"p.q/", {"PKG"}},
                                                                  {"vm-1/VM", {"A", "B"}},
                                                                  {"vm-2/VM", {"L", "L2"}},
                                                                  {"vm-3/VM", {"L", "L2"}},
                                                                  {"h-1/HOST", {"H"}}}));

  // An identity without a domain reaches the validator as the bare user name. It is the second
  // call on this chain, hence index 1.
  chain.Call("op", Authenticated(Identity("bob")));
  EXPECT_EQ(chain.validator->Calls().at(1).user, "bob");
}

// Covers the ways a decision can fall after the privileges are known: the validator refuses, one
// handler of several agrees, the only handler refuses, and the validator fails.
TEST(AuthorizationFilterTest, ValidatorThenHandlersDecide) {
  const auto callOp = [](AuthorizationChain& chain) {
    return chain.Call("op", Authenticated(Identity("alice")));
  };
  AuthorizationChain refused(std::make_shared<FakeValidator>(false));
  auto no = callOp(refused);
  ASSERT_NE(no.Error(), nullptr);
  EXPECT_EQ(no.Error()->Name(), kUnauthorized);
  EXPECT_EQ(MessagesOf(no.Error())[0].defaultMessage, "Unable to authorize user");

  AuthorizationChain handled;
  auto sayNo = std::make_shared<FakeAuthorizationHandler>(false);
  auto sayYes = std::make_shared<FakeAuthorizationHandler>(true);
  auto never = std::make_shared<FakeAuthorizationHandler>(false);
  // The order of adding matters: the first handler's no is not final, the second one's yes runs
  // the call, and the third must then not be asked.
  handled.filter->AddHandler(sayNo);
  handled.filter->AddHandler(sayYes);
  handled.filter->AddHandler(never);
  EXPECT_EQ(callOp(handled).Error(), nullptr);
  EXPECT_EQ(never->calls, 0);

  // The validator agrees here, yet the single handler's no is enough to keep the call from the
  // service.
  AuthorizationChain allNo;
  allNo.filter->AddHandler(std::make_shared<FakeAuthorizationHandler>(false));
  EXPECT_EQ(callOp(allNo).Error()->Name(), kUnauthorized);
  EXPECT_TRUE(allNo.svc->Calls().empty());

  dwixlib::dwix::std_::errors::ServiceUnavailable unavailable;
  unavailable.Messages.emplace();
  // The fake validator is given both a yes and an error. The error has to win, and it keeps its
  // own name, service_unavailable, instead of becoming an internal server error.
  AuthorizationChain failing(
      std::make_shared<FakeValidator>(true, dwixlib::dwix::std_::errors::ToError(unavailable)));
  EXPECT_EQ(callOp(failing).Error()->Name(), "com.tuvora.dwix.std.errors.service_unavailable");
  EXPECT_TRUE(failing.svc->Calls().empty());
}

// An operation without privilege metadata is an error and not a call that needs nothing, so the
// service must not see it.
TEST(PrivilegeProviderTest, OperationsAndInputsItCannotRead) {
  auto privileges = Privileges();
  AuthorizationChain chain;
  auto nope = chain.Call("nope", Authenticated(Identity("alice")));
  ASSERT_NE(nope.Error(), nullptr);
  EXPECT_EQ(nope.Error()->Name(), kInternal);
  EXPECT_EQ(MessagesOf(nope.Error())[0].args,
            std::vector<std::string>{"Exception in invoking authorization handler given "
                                     "fullyQualifiedOperName doesnot exists p.q.svc.nope"});
  EXPECT_TRUE(chain.svc->Calls().empty());

  // The provider is asked directly here, without the filter, and with a list where the operation's
  // input should be a structure.
  auto [listMap, listErr] = privileges->GetPrivilegeInfo("p.q.svc.op", data::NewListValue());
  EXPECT_EQ(listErr.Text(),
            "Exception in invoking authorization handler Input Data value is not of type "
            "StructValue");

  // A null input and a void value are both accepted for this operation. The result then holds just
  // the operation's own privilege and that of its package.
  for (const data::DataValuePtr& input :
       {data::DataValuePtr(), data::DataValuePtr(std::make_shared<data::VoidValue>())}) {
    auto [map, err] = privileges->GetPrivilegeInfo("p.q.svc.void", input);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(map, (PrivilegeMap{{ResourceIdentifier(true, "p.q.svc.void", ""), {"V"}},
                                 {ResourceIdentifier(false, "p.q", ""), {"PKG"}}}));
  }
}

}  // namespace
}  // namespace peldor::dwixruntime::security
