/*
 * Pins down how contexts end, pass that end to their children, carry deadlines and values, and run
 * done callbacks. Callbacks and linked children run on the thread that ends the context, so a test
 * can cancel and check at once. Deadlines use a FakeClock local to the test, and checks after
 * Advance count on due alarms having run by then. The last tests renew children of one parent in
 * turn.
 */
#include "base/sync/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace peldor::base {
namespace {

using namespace std::chrono_literals;

TEST(ContextTest, BackgroundNeverEnds) {
  Context ctx = Context::Background();
  EXPECT_FALSE(ctx.IsDone());
  EXPECT_FALSE(ctx.Err());
  EXPECT_FALSE(ctx.Deadline().has_value());
  EXPECT_FALSE(ctx.StopToken().stop_possible());
  EXPECT_FALSE(ctx.WaitFor(1ms));
}

TEST(ContextTest, ErrTexts) {
  FakeClock clock;
  struct Case {
    const char* name;
    std::function<Context()> make;
    std::string text;
  } cases[] = {
      {"cancel",
       [] {
         auto [ctx, cancel] = WithCancel(Context::Background());
         cancel();
         return ctx;
       },
       "context canceled"},
      {"deadline passed", [&] { return WithTimeout(Context::Background(), -1s, clock).first; },
       "context deadline exceeded"},
      {"deadline reached",
       [&] {
         // The alarm is set 5s ahead, so this case ends through the clock; the -1s case above has
         // no time left and ends inside WithTimeout, without an alarm.
         auto [ctx, cancel] = WithTimeout(Context::Background(), 5s, clock);
         clock.Advance(5s);
         return ctx;
       },
       "context deadline exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Context ctx = c.make();
    EXPECT_TRUE(ctx.IsDone());
    EXPECT_EQ(ctx.Err().Text(), c.text);
    EXPECT_TRUE(ctx.StopToken().stop_requested());
  }
  EXPECT_TRUE(WithTimeout(Context::Background(), -1s, clock).first.Err().Is(DeadlineExceeded));
}

TEST(ContextTest, ChildEndsWithParentAndNotTheOtherWayRound) {
  auto [parent, cancel_parent] = WithCancelCause(Context::Background());
  auto [child, cancel_child] = WithCancel(parent);
  auto [grandchild, cancel_grandchild] = WithCancel(WithValue(child, ContextKey<int>{"x"}, 1));
  auto [sibling, cancel_sibling] = WithCancel(parent);

  cancel_sibling();
  EXPECT_FALSE(parent.IsDone());
  EXPECT_FALSE(child.IsDone());

  Error why = Error::New("shutting down");
  // The end travels from parent to child to grandchild within this call, each link copying both
  // error and cause. The sibling's registration was removed when it was cancelled.
  cancel_parent(why);
  EXPECT_TRUE(child.Err().Is(Canceled));
  EXPECT_TRUE(grandchild.Err().Is(Canceled));
  EXPECT_TRUE(grandchild.Cause().Is(why));
  EXPECT_TRUE(parent.Cause().Is(why));
  // The sibling ended first, with its own cause.
  EXPECT_TRUE(sibling.Cause().Is(Canceled));
}

TEST(ContextTest, ChildOfEndedParentIsBornEnded) {
  auto [parent, cancel] = WithCancel(Context::Background());
  cancel();
  // Finding the parent ended, WithCancel registers nothing and copies the parent's end into the
  // child before returning.
  auto [child, cancel_child] = WithCancel(parent);
  EXPECT_TRUE(child.Err().Is(Canceled));
}

TEST(ContextTest, ChildOfExpiredParentReportsDeadline) {
  FakeClock clock;
  auto [parent, cancel] = WithTimeout(Context::Background(), 1s, clock);
  auto [child, cancel_child] = WithCancel(parent);
  // Only the parent has an alarm; the child copies its error, so it reports the deadline rather
  // than Canceled.
  clock.Advance(1s);
  EXPECT_TRUE(child.Err().Is(DeadlineExceeded));
}

TEST(ContextTest, CancelBeforeDeadlineWins) {
  FakeClock clock;
  auto [ctx, cancel] = WithTimeout(Context::Background(), 1s, clock);
  EXPECT_EQ(clock.PendingAlarms(), 1u);
  // Cancelling takes the alarm out of the state and stops it, so moving the clock past 1s finds
  // nothing to fire.
  cancel();
  EXPECT_EQ(clock.PendingAlarms(), 0u);
  clock.Advance(2s);
  EXPECT_TRUE(ctx.Err().Is(Canceled));
}

TEST(ContextTest, EarliestDeadlineAlongTheChain) {
  FakeClock clock;
  Time start = clock.Now();
  auto [outer, c1] = WithTimeout(Context::Background(), 10s, clock);
  // 20s is later than the inherited 10s, so this is a plain cancellable child with outer's
  // deadline and no alarm of its own; the 5s one below gets its own.
  auto [later, c2] = WithTimeout(outer, 20s, clock);
  auto [sooner, c3] = WithTimeout(outer, 5s, clock);
  EXPECT_EQ(later.Deadline(), start + 10s);
  EXPECT_EQ(sooner.Deadline(), start + 5s);
  auto [plain, c4] = WithCancel(sooner);
  EXPECT_EQ(plain.Deadline(), start + 5s);
  clock.Advance(5s);
  EXPECT_TRUE(sooner.IsDone());
  EXPECT_TRUE(plain.Err().Is(DeadlineExceeded));
  EXPECT_FALSE(outer.IsDone());
}

TEST(ContextTest, ValueFoundThroughTheChain) {
  static constexpr ContextKey<std::string> kUser{"user"};
  static constexpr ContextKey<std::string> kRequest{"request"};
  static constexpr ContextKey<int> kDepth{"depth"};
  Context a = WithValue(Context::Background(), kUser, std::string("ann"));
  auto [b, cancel] = WithCancel(a);
  Context c = WithValue(b, kDepth, 2);
  Context d = WithValue(c, kUser, std::string("bob"));

  // The search from c passes the kDepth node and b's node, which has no key, before it reaches a.
  ASSERT_NE(c.Value(kUser), nullptr);
  EXPECT_EQ(*c.Value(kUser), "ann");
  EXPECT_EQ(*d.Value(kUser), "bob");  // the nearest wins
  EXPECT_EQ(*d.Value(kDepth), 2);
  EXPECT_EQ(a.Value(kDepth), nullptr);
  EXPECT_EQ(d.Value(kRequest), nullptr);  // same type, different key
  cancel();
  EXPECT_TRUE(d.IsDone());  // a value child shares its parent's end
}

TEST(ContextTest, DoneCallbackRunsExactlyOnce) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::atomic<int> before{0};
  std::atomic<int> after{0};
  DoneCallback handle = ctx.OnDone([&] { ++before; });
  std::jthread t1([&] { cancel(); });
  std::jthread t2([&] { cancel(); });
  // Whichever call first sets the error runs the callback; the others return early, perhaps while
  // it still runs, so both threads are joined before the count is read.
  t1.join();
  t2.join();
  cancel();
  EXPECT_EQ(before.load(), 1);
  EXPECT_FALSE(handle.Stop());
  ctx.OnDone([&] { ++after; });  // registered after the end: runs at once
  EXPECT_EQ(after.load(), 1);
}

TEST(ContextTest, StoppedCallbackNeverRuns) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  int calls = 0;
  DoneCallback handle = ctx.OnDone([&] { ++calls; });
  EXPECT_TRUE(handle.Stop());
  // The entry is already gone, so false here means nothing was left to remove, not that the
  // callback ran.
  EXPECT_FALSE(handle.Stop());
  cancel();
  EXPECT_EQ(calls, 0);
}

TEST(ContextTest, CallbackMayStopItself) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  DoneCallback handle;
  // Starts true so that false proves the callback ran. Stop sees that it is called from the
  // running callback's own thread and returns; waiting there would deadlock.
  bool stopped = true;
  handle = ctx.OnDone([&] { stopped = handle.Stop(); });
  cancel();
  EXPECT_FALSE(stopped);
}

TEST(ContextTest, WaitWakesOnCancel) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::jthread waiter([ctx = ctx] {
    ctx.Wait();
    EXPECT_TRUE(ctx.IsDone());
  });
  std::stop_callback on_stop(ctx.StopToken(), [] {});
  cancel();
  waiter.join();
  EXPECT_TRUE(ctx.WaitFor(1h));
}

TEST(ContextTest, ParentDoesNotKeepDroppedChildrenAlive) {
  auto [parent, cancel] = WithCancel(Context::Background());
  auto token = std::make_shared<int>(0);
  {
    auto [child, cancel_child] = WithCancel(parent);
    // The token's count shows whether the child's state is gone: the callback holds a copy, and
    // the parent's registration refers to the child only weakly.
    child.OnDone([token] {});
  }
  EXPECT_EQ(token.use_count(), 1);
}

TEST(ContextTest, StopTokenTakenAfterTheEndIsStopped) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  EXPECT_TRUE(ctx.StopToken().stop_requested());
}

TEST(RenewableContextTest, EachChildIsACancellableChildOfTheParent) {
  static constexpr ContextKey<std::string> kUser{"user"};
  FakeClock clock;
  auto [timed, cancel_timed] = WithDeadline(Context::Background(), clock.Now() + 1h, clock);
  Context parent = WithValue(timed, kUser, std::string("ann"));
  RenewableContext children(parent);
  for (int i = 0; i < 3; ++i) {
    // From the second pass on, the previous child has ended and its handles are gone, so Renew
    // resets and reuses its state; the old error must not carry over.
    auto [child, cancel] = children.Renew();
    EXPECT_FALSE(child.IsDone()) << i;
    ASSERT_NE(child.Value(kUser), nullptr);
    EXPECT_EQ(*child.Value(kUser), "ann");
    EXPECT_EQ(child.Deadline(), timed.Deadline());
    int calls = 0;
    child.OnDone([&] { ++calls; });
    cancel(Error::New("request done"));
    EXPECT_EQ(child.Err(), Canceled);
    EXPECT_EQ(child.Cause().Text(), "request done");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(parent.IsDone());
  }
  cancel_timed();
}

TEST(RenewableContextTest, AChildStillHeldStaysAsItEnded) {
  RenewableContext children(Context::Background());
  auto [first, cancel_first] = children.Renew();
  cancel_first(Canceled);
  // The first context and its cancel function are still held, so Renew builds a new state;
  // resetting the old one would make first look running again.
  auto [second, cancel_second] = children.Renew();
  EXPECT_TRUE(first.IsDone());
  EXPECT_FALSE(second.IsDone());
  EXPECT_FALSE(second.StopToken().stop_requested());
  cancel_second(Canceled);
  EXPECT_TRUE(second.StopToken().stop_requested());
}

TEST(RenewableContextTest, TheParentsEndEndsTheCurrentChildAndEveryLaterOne) {
  auto [parent, cancel_parent] = WithCancelCause(Context::Background());
  RenewableContext children(parent);
  auto [current, cancel] = children.Renew();
  std::jthread ender([cancel_parent = cancel_parent] { cancel_parent(Error::New("shutdown")); });
  ender.join();
  EXPECT_TRUE(current.IsDone());
  EXPECT_EQ(current.Cause().Text(), "shutdown");
  cancel(Canceled);
  // The parent's end was recorded in the link, so a child made afterwards is ended inside Renew
  // with the same error and cause.
  auto [later, cancel_later] = children.Renew();
  EXPECT_EQ(later.Err(), Canceled);
  EXPECT_EQ(later.Cause().Text(), "shutdown");
}

}  // namespace
}  // namespace peldor::base
