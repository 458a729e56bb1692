// For the tests of the NAXT provider and its factory: a scripted holder-of-key signer, the fake
// dwix server's replies as NAXT sends them, reading a GetStream handler to its end, and members
// of a recorded request.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/gofmt/rfc3339.h"
#include "dwixlib/client/client_test_util.h"
#include "statsprovider/auth_impl/spauth.h"
#include "statsprovider/client_bindings/stats/provider/queries_types.h"
#include "statsprovider/implementation/dwixstatsprovider/dwixstatsprovider.h"
#include "testing/dwix/fake_dwix_server.h"
#include "testing/json_member.h"
#include "torvane/sts/signer.h"

namespace peldor::statsprovider::implementation::dwixstatsprovider {

using testing::dwix::FakeDwixServer;
namespace provider = client_bindings::stats::provider;

inline constexpr const char* kAssertion =
    R"(<saml2:Assertion xmlns:saml2="urn:oasis:names:tc:SAML:2.0:assertion" ID="_n1">)"
    R"(<saml2:Issuer>sso</saml2:Issuer></saml2:Assertion>)";
inline constexpr const char* kSamlScheme = "com.tuvora.dwix.std.security.saml_bearer_token";

// The signer source start-up would pass: counts its calls; gives kAssertion, or a numbered token
// per call ("token-1", ...) when `numbered`; fails with `failure` while it is set.
class FakeSigner {
 public:
  explicit FakeSigner(bool numbered = false) : numbered_(numbered) {}

  spauth::HOKSignerFunc Func() {
    return [this](const base::Context&) -> base::Result<std::shared_ptr<torvane::sts::Signer>> {
      const int call = ++calls_;
      {
        std::lock_guard lock(mu_);
        if (failure_) return {nullptr, base::Error::New(*failure_)};
      }
      auto signer = std::make_shared<torvane::sts::Signer>();
      signer->Token = numbered_ ? "token-" + std::to_string(call) : kAssertion;
      return {signer, {}};
    };
  }
  void Fail(std::string text) {
    std::lock_guard lock(mu_);
    failure_ = std::move(text);
  }
  int Calls() const { return calls_; }

 private:
  const bool numbered_;
  std::atomic<int> calls_ = 0;
  std::mutex mu_;
  std::optional<std::string> failure_;
};

// The server's address at NAXT's path.
inline std::string NaxtUrl(const FakeDwixServer& server) {
  const std::string& url = server.Url();
  return url.substr(0, url.rfind('/')) + "/naxt";
}

inline FakeDwixServer::Reply Output(const dwixruntime::bindings::Structure& record) {
  return FakeDwixServer::Json(dwixlib::client::OutputReply(record));
}
inline FakeDwixServer::Reply Failure(const dwixruntime::bindings::Structure& error) {
  return FakeDwixServer::Json(dwixlib::client::ErrorReply(error));
}
// The answer of an operation without result.
inline FakeDwixServer::Reply Done() {
  return FakeDwixServer::Json(FakeDwixServer::ReplyBody("1", R"({"output":null})"));
}

inline dwixlib::dwix::std_::LocalizableMessage Msg(std::string id,
                                                   std::vector<std::string> args = {}) {
  dwixlib::dwix::std_::LocalizableMessage m;
  m.Id = id;
  m.DefaultMessage = "text of " + id;
  m.Args = std::move(args);
  return m;
}

// A standard error record with `messages`.
template <class Record>
Record StdError(std::vector<dwixlib::dwix::std_::LocalizableMessage> messages = {}) {
  Record record;
  record.Messages = std::move(messages);
  return record;
}

inline FakeDwixServer::Reply Created(std::string query) {
  provider::QueriesCreateResult created;
  created.Query = std::move(query);
  return Output(created);
}

// One Result of `query` whose one value is `value`, as a stream frame.
inline std::string ResultFrame(const std::string& query, double value) {
  provider::Result result;
  result.Query = query;
  result.Timestamp = base::gofmt::ParseRFC3339("2024-05-01T12:00:00Z").value;
  provider::Value sample;
  sample.Chandle = 1;
  sample.Value_ = value;
  provider::Snapshot snapshot;
  snapshot.Values = {sample};
  result.Snapshots = {snapshot};
  return FakeDwixServer::Frame(dwixlib::client::OutputReply(result));
}

inline double FirstValue(const provider::Result& r) {
  return r.Snapshots.at(0).Values.at(0).Value_.value_or(-1);
}

using DrainedHandler = dwixlib::client::Drained<provider::Result>;

// Reads both queues of a GetStream handler until both are closed, failing the test when they
// are not closed within a generous deadline.
inline DrainedHandler Drain(const StreamHandler& handler) {
  auto errors = handler.ErrChan.Get<ErrorQueue>();
  EXPECT_NE(errors, nullptr);
  if (errors == nullptr) return {};
  return dwixlib::client::DrainQueues(handler.DataChan.Get<ResultQueue>().get(), *errors);
}

// The security context a request carried.
inline std::string SecurityCtx(const FakeDwixServer::Request& request) {
  return testing::JsonMember(request.body, {"params", "ctx", "securityCtx"});
}

inline std::string Operation(const FakeDwixServer::Request& request) {
  return std::string(request.header.Get("dwix-service")) + "/" +
         std::string(request.header.Get("dwix-operation"));
}

}  // namespace peldor::statsprovider::implementation::dwixstatsprovider
