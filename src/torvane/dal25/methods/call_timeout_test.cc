// A call whose context sets no deadline still has one: the method's default.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <tuple>

#include "base/clock/clock.h"
#include "torvane/dal25/methods/body.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/types/method_records.h"

namespace peldor::torvane::dal25::methods {
namespace {

// Records the deadline of the context each call runs under, and answers nothing.
class deadlineRecorder final : public soap::RoundTripper {
 public:
  // Success with an untouched reply gives the stub an absent response, which these tests ignore.
  base::Error RoundTrip(const base::Context& ctx, soap::HasFault&, soap::HasFault&) override {
    deadline = ctx.Deadline();
    return {};
  }
  std::optional<base::Time> deadline;
};

// Exchange picks the limit by the request's element, so one ordinary method and the long poll
// cover both outcomes of that choice.
TEST(CallTimeout, ACallWithoutADeadlineGetsItsMethodsDefault) {
  const types::ManagedObjectReference pc{"PropertyCollector", "propertyCollector"};
  const struct {
    const char* method;
    std::function<void(soap::RoundTripper&)> call;
    std::chrono::seconds limit;
  } cases[] = {
      {"CurrentTime",
       [](soap::RoundTripper& rt) {
         std::ignore = CurrentTime(base::Context::Background(), rt,
                                   types::CurrentTime{{"ServiceInstance", "ServiceInstance"}});
       },
       kCallTimeout},
      {"WaitForUpdatesEx",
       [&](soap::RoundTripper& rt) {
         std::ignore =
             WaitForUpdatesEx(base::Context::Background(), rt, types::WaitForUpdatesEx{pc, "", {}});
       },
       kLongPollTimeout},
  };
  for (const auto& c : cases) {
    deadlineRecorder rt;
    // Exchange computes the deadline between these two clock readings, so it must lie between
    // before + limit and after + limit. With a limit of 30 s and readings at 100.0 s and 100.2 s,
    // anything from 130.0 s to 130.2 s passes.
    const base::Time before = base::SystemClock().Now();
    c.call(rt);
    const base::Time after = base::SystemClock().Now();
    ASSERT_TRUE(rt.deadline.has_value()) << c.method;
    EXPECT_GE(*rt.deadline, before + c.limit) << c.method;
    EXPECT_LE(*rt.deadline, after + c.limit) << c.method;
  }
}

// Two hours is longer than both defaults, 30 s and 1200 s, so a default applied over the caller's
// deadline would show up as an earlier one.
TEST(CallTimeout, TheCallersDeadlineStands) {
  deadlineRecorder rt;
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::hours(2));
  std::ignore = CurrentTime(ctx, rt, types::CurrentTime{{"ServiceInstance", "ServiceInstance"}});
  cancel();
  EXPECT_EQ(rt.deadline, ctx.Deadline());
}

}  // namespace
}  // namespace peldor::torvane::dal25::methods
