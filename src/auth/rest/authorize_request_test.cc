// The route table: which privilege each method and target asks for, the order of the rules,
// refusals without a question, and targets a router would serve under another path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "auth/rest/authorizer.h"
#include "base/http/status_error.h"
#include "testing/background.h"

namespace peldor::auth::rest {
namespace {

using peldor::testing::kCtx;

// Records each question by the check asked (the checks name their privileges: CollectAny
// "Peldor.CollectAny", ConfigEdit "Peldor.Settings", ConfigView and Discovery "System.View",
// QueryAny "Peldor.QueryAny", Telemetry "Global.Diagnostics") and answers as told.
class RecordingAuthorizer final : public sltservices::ExternalAuthorizer {
 public:
  // One recorded call. `groups` keeps its optional form, so a test can tell "no groups given" from
  // a list.
  struct Question {
    std::string check;
    std::string user;
    sltservices::GroupList groups;
  };

  // By default the fake grants and reports no error, so a refusal seen by a test that leaves these
  // alone comes from the route table or the target check.
  bool answer = true;
  base::Error failure;
  std::vector<Question> asked;

  // The overrides differ in the name they hand to Ask. A rule holds its check as a member pointer,
  // so this name is how a test sees which pointer the matching rule called.
  base::Result<bool> HasCollectAnyPermission(const base::Context&, const std::string& user,
                                             const sltservices::GroupList& groups) override {
    return Ask("HasCollectAnyPermission", user, groups);
  }
  base::Result<bool> HasConfigEditPermission(const base::Context&, const std::string& user,
                                             const sltservices::GroupList& groups) override {
    return Ask("HasConfigEditPermission", user, groups);
  }
  base::Result<bool> HasConfigViewPermission(const base::Context&, const std::string& user,
                                             const sltservices::GroupList& groups) override {
    return Ask("HasConfigViewPermission", user, groups);
  }
  base::Result<bool> HasDiscoveryPermission(const base::Context&, const std::string& user,
                                            const sltservices::GroupList& groups) override {
    return Ask("HasDiscoveryPermission", user, groups);
  }
  // No rule in the route table points at this check, since GET /stats/health passes without a
  // question. If a rule began to use it, the name would turn up in `asked`.
  base::Result<bool> HasHealthPermission(const base::Context&, const std::string& user,
                                         const sltservices::GroupList& groups) override {
    return Ask("HasHealthPermission", user, groups);
  }
  base::Result<bool> HasQueryAnyPermission(const base::Context&, const std::string& user,
                                           const sltservices::GroupList& groups) override {
    return Ask("HasQueryAnyPermission", user, groups);
  }
  base::Result<bool> HasTelemetryPermission(const base::Context&, const std::string& user,
                                            const sltservices::GroupList& groups) override {
    return Ask("HasTelemetryPermission", user, groups);
  }

 private:
  // Records the question before answering, so denied and failed checks are counted too. Answer and
  // error go back together; authorizeRequest looks at the error first.
  base::Result<bool> Ask(std::string check, const std::string& user,
                         const sltservices::GroupList& groups) {
    asked.push_back({std::move(check), user, groups});
    return {answer, failure};
  }
};

// Runs one request through the rules. The header stays empty because the decision reads just the
// method, the target and the principal. The default principal has no groups.
base::Error Authorize(std::string_view method, std::string_view target,
                      RecordingAuthorizer& authorizer,
                      const PrincipalPtr& principal = NewPrincipal("u", {})) {
  base::http::Header header;
  return authorizeRequest(kCtx, Request{kCtx, method, target, header}, *principal, authorizer);
}

// One row of the route table. With `asks` set, the row expects exactly one question and a pass,
// because the fake grants, and `passes` is not read. With `asks` empty, `passes` tells a free
// route from a refused one.
struct RouteCase {
  const char* method;
  const char* target;
  // The check asked; empty when the request is decided without asking.
  const char* asks;
  // Whether a request that asks nothing passes.
  bool passes = true;
};

TEST(AuthorizeRequestTest, RouteTable) {
  // The rows also pin down how rules match. "/stats/rsrc-addr-schemas" is not caught by the
  // earlier prefix "/stats/rsrc-addrs", as '-' stands where the prefix has 's', so it reaches the
  // discovery rule. "/stats/data?path=../../x" passes because the dot check stops at '?'. "get" is
  // refused since methods compare with case, and "/stats" since it is shorter than the prefixes.
  // HEAD and PUT stand in no rule.
  const RouteCase cases[] = {
      {"GET", "/stats/acq-specs", "HasQueryAnyPermission"},
      {"GET", "/stats/acq-specs/", "HasQueryAnyPermission"},
      {"GET", "/stats/acq-specs/42", "HasQueryAnyPermission"},
      {"POST", "/stats/acq-specs", "HasCollectAnyPermission"},
      {"PATCH", "/stats/acq-specs/42", "HasCollectAnyPermission"},
      {"DELETE", "/stats/acq-specs/42", "HasCollectAnyPermission"},
      {"GET", "/stats/data/data-point?cid=a&start=1", "HasQueryAnyPermission"},
      {"GET", "/stats/data?path=../../x", "HasQueryAnyPermission"},
      {"GET", "/stats/rsrc-addrs?limit=5", "HasQueryAnyPermission"},
      {"GET", "/stats/rsrc-addr-schemas", "HasDiscoveryPermission"},
      {"GET", "/stats/rsrc-types", "HasDiscoveryPermission"},
      {"GET", "/stats/providers", "HasDiscoveryPermission"},
      {"GET", "/stats/metrics", "HasDiscoveryPermission"},
      {"GET", "/stats/counters", "HasDiscoveryPermission"},
      {"GET", "/stats/counters/c1/metadata/7", "HasDiscoveryPermission"},
      {"POST", "/stats/config/log-level", "HasConfigEditPermission"},
      {"PATCH", "/stats/retentions", "HasConfigEditPermission"},
      {"PATCH", "/stats/config/tsdb-size", "HasConfigEditPermission"},
      {"GET", "/stats/retentions", "HasConfigViewPermission"},
      {"GET", "/stats/config/dbs", "HasConfigViewPermission"},
      {"GET", "/stats/introspect", "HasTelemetryPermission"},
      {"GET", "/stats/introspect/gauge/x", "HasTelemetryPermission"},
      {"GET", "/stats/health", ""},
      {"POST", "/stats/login", ""},
      {"POST", "/stats/logout", ""},
      {"PUT", "/stats/acq-specs", "", false},
      {"POST", "/stats/health", "", false},
      {"HEAD", "/stats/health", "", false},
      {"DELETE", "/stats/config", "", false},
      {"DELETE", "/stats/retentions", "", false},
      {"GET", "/stats/login", "", false},
      {"get", "/stats/acq-specs", "", false},
      {"GET", "/stats", "", false},
      {"GET", "/other/acq-specs", "", false},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // A new recorder per row, so the count of questions starts from zero.
    RecordingAuthorizer authorizer;
    base::Error err = Authorize(c.method, c.target, authorizer);
    if (*c.asks != '\0') {
      // Fatal on a wrong count, because the next line indexes the first question.
      ASSERT_EQ(authorizer.asked.size(), 1u);
      EXPECT_EQ(authorizer.asked[0].check, c.asks);
      EXPECT_FALSE(err) << err.Text();
      continue;
    }
    // A free route and a refusal both leave the recorder empty, so the returned error alone tells
    // them apart.
    EXPECT_TRUE(authorizer.asked.empty());
    if (c.passes) {
      EXPECT_FALSE(err) << err.Text();
    } else {
      EXPECT_EQ(err.Text(), "authorization failed");
      EXPECT_EQ(base::http::StatusOf(err), 403);
    }
  }
}

// A target whose path a router cleans or decodes into another one is refused before any rule
// is consulted, so no request reaches an operation without that operation's check.
TEST(AuthorizeRequestTest, TargetsARouterWouldRewriteAreRefusedWithoutAsking) {
  // The first target shows the danger: it starts with "/stats/health", whose rule asks nothing,
  // yet a router that cleans paths would serve "/stats/acq-specs". The escapes mix upper and lower
  // case because the check folds the second hex digit: in "%2F", 'F' | 0x20 gives 'f'. A double
  // slash at the end is refused although the route table lets a single one pass. In the last
  // target the query is cut off first, which leaves ".." as the final segment.
  const char* targets[] = {
      "/stats/health/../acq-specs",
      "/stats/health/..",
      "/stats/./acq-specs",
      "/stats/acq-specs/.",
      "/stats//acq-specs",
      "//stats/acq-specs",
      "/stats/acq-specs//",
      "/stats/health/%2e%2e/acq-specs",
      "/stats/health/%2E./acq-specs",
      "/stats/health%2F..%2Facq-specs",
      "/stats/health%2f",
      "/stats/health%5C..%5cacq-specs",
      "/stats/health/..?x=1",
  };
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    // This recorder would grant, so a 403 with no question asked can only come from the check on
    // the target itself.
    RecordingAuthorizer authorizer;
    base::Error err = Authorize("GET", target, authorizer);
    EXPECT_EQ(err.Text(), "authorization failed");
    EXPECT_EQ(base::http::StatusOf(err), 403);
    EXPECT_TRUE(authorizer.asked.empty());
  }
  // Other escapes and dots inside a segment name are the operation's business.
  RecordingAuthorizer authorizer;
  // "%20" is neither an escaped separator nor an escaped dot, and a segment is refused just when
  // the whole of it is "." or "..", so "a%20b..c" and ".hidden" go on to the rules.
  EXPECT_FALSE(Authorize("GET", "/stats/acq-specs/a%20b..c", authorizer));
  EXPECT_FALSE(Authorize("GET", "/stats/acq-specs/.hidden", authorizer));
  // Both requests reached the query check; passing without a question would not be enough.
  EXPECT_EQ(authorizer.asked.size(), 2u);
}

TEST(AuthorizeRequestTest, DenialAndFailureOfTheCheck) {
  RecordingAuthorizer denying;
  denying.answer = false;
  base::Error denied = Authorize("GET", "/stats/providers", denying);
  EXPECT_EQ(denied.Text(), "authorization failed");
  EXPECT_EQ(base::http::StatusOf(denied), 403);

  RecordingAuthorizer failing;
  // The answer is false as well, so the test would see a 403 if the answer were read before the
  // error. The check's own error has to come back unchanged.
  failing.answer = false;
  failing.failure = base::Error::New("privilege service unreachable");
  EXPECT_EQ(Authorize("GET", "/stats/providers", failing), failing.failure);
}

TEST(AuthorizeRequestTest, AsksForThePrincipalsUserAndGroups) {
  RecordingAuthorizer authorizer;
  EXPECT_FALSE(Authorize("GET", "/stats/counters", authorizer,
                         NewPrincipal("alice@vsphere.local", {"admins", "ops"})));
  EXPECT_FALSE(Authorize("GET", "/stats/counters", authorizer, NewPrincipal("bob", {})));
  ASSERT_EQ(authorizer.asked.size(), 2u);
  EXPECT_EQ(authorizer.asked[0].user, "alice@vsphere.local");
  // The groups arrive in the order the principal holds them.
  EXPECT_EQ(authorizer.asked[0].groups, (std::vector<std::string>{"admins", "ops"}));
  EXPECT_EQ(authorizer.asked[1].user, "bob");
  // A principal with an empty group list is passed on as no list at all, not as an empty one.
  EXPECT_EQ(authorizer.asked[1].groups, std::nullopt);
}

}  // namespace
}  // namespace peldor::auth::rest
