// Waiting for a task of the stand-in management server, one case per script of the task's
// "info": the states it passes, the progress reports a sink gets, the task's error, an unknown
// state, cancellation, and changes the wait must not take for new information.
#include "torvane/task/wait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "torvane/dal25/soap/dal_fault_error.h"
#include "torvane/property/stand_in_test_util.h"
#include "torvane/task/error.h"

namespace peldor::torvane::task {
namespace {

using property::Eventually;
using testing::MgmtInventory;
using testing::MgmtRef;
using testing::MgmtValue;

const MgmtRef kTask{"Task", "task-7"};

struct Script {
  const char* name;
  std::optional<MgmtValue> initial;  // the task's "info" when the wait starts
  // Applied in order, each once the wait waits for a change again.
  std::vector<std::function<void(MgmtInventory&)>> steps;
  bool slow_sink = false;  // the sink takes reports only once the script is done
  bool cancel = false;     // cancel the wait after the script
  // What Wait returns: the state ("" for no information), the error's text.
  std::string want_state;
  int want_progress = 0;
  std::string want_error;
  // The percentage of the last report, which the sink always gets; the intermediate ones are
  // dropped when the sink is not waiting, so only a slow sink tells how many came.
  std::optional<float> want_final_report;
};

std::function<void(MgmtInventory&)> SetInfo(MgmtValue info) {
  return [info](MgmtInventory& inv) { inv.Set(kTask, "info", info); };
}

TEST(TaskWait, Scripts) {
  const Script scripts[] = {
      {"already finished",
       MgmtValue::TaskInfo(kTask, "success", 100),
       {},
       false,
       false,
       "success",
       100,
       "",
       100},
      {"slow sink sees only the final report",
       MgmtValue::TaskInfo(kTask, "queued"),
       {SetInfo(MgmtValue::TaskInfo(kTask, "running", 40)),
        SetInfo(MgmtValue::TaskInfo(kTask, "success", 100))},
       true,
       false,
       "success",
       100,
       "",
       100},
      {"error with its localized message",
       MgmtValue::TaskInfo(kTask, "running", 10),
       {SetInfo(MgmtValue::TaskInfo(kTask, "error", 60, "InvalidArgument", "Disk full"))},
       false,
       false,
       "error",
       60,
       "Disk full",
       60},
      {"unknown state",
       MgmtValue::TaskInfo(kTask, "paused"),
       {},
       false,
       false,
       "",
       0,
       "unknown state: paused",
       std::nullopt},
      {"cancelled before any information", std::nullopt, {}, false, true, "", 0, "", std::nullopt},
      {"cancelled keeps the latest information",
       MgmtValue::TaskInfo(kTask, "queued"),
       {SetInfo(MgmtValue::TaskInfo(kTask, "running", 30))},
       false,
       true,
       "running",
       30,
       "",
       std::nullopt},
      {"other properties and a removed info change nothing",
       MgmtValue::TaskInfo(kTask, "running", 20),
       {[](MgmtInventory& inv) { inv.Set(kTask, "info.progress", MgmtValue::Int(90)); },
        [](MgmtInventory& inv) { inv.Set(kTask, "info", MgmtValue::Unset()); }},
       false,
       true,
       "running",
       20,
       "",
       std::nullopt},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    testing::MgmtServer server;
    if (s.initial) server.Inventory().Set(kTask, "info", *s.initial);
    auto client = property::LoggedInClient(server);
    auto waits = [&] { return server.Requests("WaitForUpdatesEx").size(); };

    std::atomic<bool> script_done = false;
    dal25::progress::ReportQueue queue;
    std::vector<float> reports;
    std::thread consumer([&] {
      if (s.slow_sink) Eventually([&] { return script_done.load(); });
      for (;;) {
        auto r = queue.Recv(base::Context::Background());
        if (!r.ok()) break;
        reports.push_back((*r.item)->Percentage());
        if (s.want_error.empty()) {
          EXPECT_FALSE((*r.item)->Error());
        }
        EXPECT_EQ((*r.item)->Detail(), "");
      }
    });
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    std::thread script([&, cancel = cancel] {
      for (std::size_t i = 0; i < s.steps.size(); ++i) {
        Eventually([&] { return waits() >= i + 2; });
        s.steps[i](server.Inventory());
      }
      if (s.cancel) {
        Eventually([&] { return waits() >= s.steps.size() + (s.initial ? 2 : 1); });
        cancel();
      }
      script_done = true;
    });

    auto sink = std::make_shared<dal25::progress::SinkFunc>([&] { return queue; });
    auto [info, err] = Wait(ctx, {"Task", "task-7"}, property::DefaultCollector(client), sink);
    script.join();
    consumer.join();

    EXPECT_TRUE(queue.IsClosed());
    EXPECT_EQ(base::ErrorString(err), s.want_error.empty() ? "<nil>" : s.want_error);
    if (s.want_state.empty()) {
      EXPECT_FALSE(info.has_value());
    } else {
      ASSERT_TRUE(info.has_value());
      EXPECT_EQ(info->State.value, s.want_state);
      EXPECT_EQ(info->Progress, s.want_progress);
    }
    if (s.want_final_report) {
      ASSERT_FALSE(reports.empty());
      EXPECT_EQ(reports.back(), *s.want_final_report);
      if (s.slow_sink) {
        EXPECT_EQ(reports.size(), 1u);
      }
    }
    if (s.want_state == "error") {
      const auto* task_err = err.As<Error>();
      ASSERT_NE(task_err, nullptr);
      EXPECT_EQ(dal25::soap::dalFaultError{task_err->Fault()}.Error(), "InvalidArgument");
      EXPECT_EQ(task_err->fault.LocalizedMessage, "Disk full");
    }
    EXPECT_EQ(server.Requests("DestroyPropertyCollector").size(), 1u);
  }
}

TEST(TaskWait, WithoutSinkAndWithVanishedTask) {
  testing::MgmtServer server;
  server.Inventory().SetMissing(kTask, "info", "ManagedObjectNotFound");
  auto client = property::LoggedInClient(server);
  auto [info, err] = Wait(base::Context::Background(), {"Task", "task-7"},
                          property::DefaultCollector(client), nullptr);
  EXPECT_FALSE(info.has_value());
  EXPECT_EQ(base::ErrorString(err), "ManagedObjectNotFound");
}

}  // namespace
}  // namespace peldor::torvane::task
