// The task wrapper against the stand-in management server's scripted tasks: waiting for the
// result or the failure, progress reports to one sink (none to several), the owner's operations,
// and a wait that the caller's cancellation ends before the task did.
#include "torvane/object/task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/background.h"
#include "testing/mgmt_server.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/task_faults.h"
#include "torvane/object/host_system.h"
#include "torvane/property/stand_in_test_util.h"
#include "torvane/task/error.h"

namespace peldor::torvane::object {
namespace {

using ::testing::HasSubstr;
using testing::MgmtTaskStep;

using peldor::testing::kCtx;

// A sink whose queue a thread drains, keeping each report's percentage and error.
class DrainedSink {
 public:
  DrainedSink()
      : sink_(std::make_shared<dal25::progress::SinkFunc>([this] {
          ++taken_;
          return queue_;
        })),
        reader_([this] {
          for (;;) {
            auto r = queue_.Recv(base::Context::Background());
            if (!r.ok()) break;
            percentages_.push_back((*r.item)->Percentage());
            errors_.push_back((*r.item)->Error());
          }
          drained_ = true;
        }) {}
  ~DrainedSink() {
    queue_.Close();
    reader_.join();
  }

  const std::shared_ptr<dal25::progress::Sinker>& Sink() const { return sink_; }
  // Waits until the wait closed the queue and every report was read.
  void AwaitClosed() {
    property::Eventually([&] { return drained_.load(); });
  }
  int Taken() const { return taken_; }
  const std::vector<float>& Percentages() const { return percentages_; }
  const std::vector<base::Error>& Errors() const { return errors_; }

 private:
  dal25::progress::ReportQueue queue_;
  std::atomic<int> taken_ = 0;
  std::atomic<bool> drained_ = false;
  std::vector<float> percentages_;
  std::vector<base::Error> errors_;
  std::shared_ptr<dal25::progress::Sinker> sink_;
  std::thread reader_;
};

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override { client_ = property::LoggedInClient(server_); }

  Task Renamed() {
    auto [task, err] = HostSystem(client_, {"HostSystem", "host-12"}).Rename(kCtx, "x");
    EXPECT_FALSE(err) << err.Text();
    return task;
  }

  testing::MgmtServer server_;
  std::shared_ptr<dal25::Client> client_;
};

TEST_F(TaskTest, AnErrorGivesTheInformationAndTheFault) {
  server_.ScriptTasks(
      "Rename_Task",
      {{"queued"}, {"running", 30}, {"error", 30, "", "", "FileNotFound", "File gone"}});
  Task task = Renamed();

  auto [info, err] = task.WaitForResult(kCtx);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->State.value, "error");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "File gone");
  const auto* task_err = err.As<task::Error>();
  ASSERT_NE(task_err, nullptr);
  EXPECT_NE(types::PartOf<types::FileNotFound>(task_err->Fault()), nullptr);
  EXPECT_NE(types::PartOf<types::FileFault>(task_err->Fault()), nullptr);

  // Wait keeps only the error; the task has ended, so it answers at the first report.
  base::Error wait_err = task.Wait(kCtx);
  EXPECT_EQ(base::ErrorString(wait_err), "File gone");
  EXPECT_NE(wait_err.As<task::Error>(), nullptr);
}

TEST_F(TaskTest, OneSinkGetsTheReportsAndIsClosed) {
  Task task = Renamed();
  DrainedSink sink;
  auto [info, err] = task.WaitForResult(kCtx, {sink.Sink()});
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->State.value, "success");
  EXPECT_EQ(info->Progress, 100);
  sink.AwaitClosed();
  EXPECT_EQ(sink.Taken(), 1);
  // Intermediate reports may be dropped; the final one is always handed over.
  ASSERT_FALSE(sink.Percentages().empty());
  EXPECT_EQ(sink.Percentages().back(), 100.0f);
  for (float p : sink.Percentages()) EXPECT_THAT(p, ::testing::AnyOf(0.0f, 50.0f, 100.0f));
  for (const base::Error& e : sink.Errors()) EXPECT_FALSE(e);
}

TEST_F(TaskTest, TwoSinksGetNothing) {
  Task task = Renamed();
  DrainedSink a;
  DrainedSink b;
  auto [info, err] = task.WaitForResult(kCtx, {a.Sink(), b.Sink()});
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->State.value, "success");
  EXPECT_EQ(a.Taken(), 0);
  EXPECT_EQ(b.Taken(), 0);
}

TEST_F(TaskTest, TheOwnersOperations) {
  server_.ScriptTasks("Rename_Task", {{"queued"}});
  Task task = Renamed();
  const std::string on_task = "<_this type=\"Task\">" + task.Reference().Value + "</_this>";

  ASSERT_FALSE(task.UpdateProgress(kCtx, 40));
  EXPECT_THAT(server_.Requests("UpdateProgress").back().body,
              HasSubstr(on_task + "<percentDone>40</percentDone>"));

  types::LocalizableMessage description;
  description.Key = "com.example.step";
  description.Message = "copying";
  ASSERT_FALSE(task.SetDescription(kCtx, description));
  EXPECT_THAT(server_.Requests("SetTaskDescription").back().body,
              HasSubstr(on_task + "<description><key>com.example.step</key>"
                                  "<message>copying</message></description>"));

  ASSERT_FALSE(task.Cancel(kCtx));
  EXPECT_THAT(server_.Requests("CancelTask").back().body, HasSubstr(on_task));
  auto [cancelled, err] = task.WaitForResult(kCtx);
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_TRUE(cancelled->Cancelled);
  EXPECT_EQ(base::ErrorString(err), "The task was canceled by a user.");
  EXPECT_TRUE(task.Cancel(kCtx)) << "an ended task cannot be cancelled";

  // The owner ends another task with a result; without a fault nothing is sent for it.
  Task other = Renamed();
  types::AnyType result;
  types::HoldValue(result, std::string("done"));
  ASSERT_FALSE(other.SetState(kCtx, types::TaskInfoState("success"), result, std::nullopt));
  const std::string body = server_.Requests("SetTaskState").back().body;
  EXPECT_THAT(body, HasSubstr("<state>success</state><result "));
  EXPECT_THAT(body, HasSubstr(":type=\"xsd:string\">done</result></SetTaskState>"));
  EXPECT_THAT(body, ::testing::Not(HasSubstr("<fault")));
  auto [ended, ended_err] = other.WaitForResult(kCtx);
  ASSERT_FALSE(ended_err) << ended_err.Text();
  ASSERT_TRUE(ended.has_value());
  ASSERT_EQ(ended->Result.type(), base::reflect::TypeOf<std::string>());
  EXPECT_EQ(*static_cast<const std::string*>(ended->Result.value()), "done");

  types::LocalizedMethodFault fault;
  types::Hold(fault.Fault, std::make_shared<types::InvalidPowerState>());
  fault.LocalizedMessage = "powered off";
  Task third = Renamed();
  ASSERT_FALSE(third.SetState(kCtx, types::TaskInfoState("error"), {}, fault));
  auto [failed, failed_err] = third.WaitForResult(kCtx);
  EXPECT_EQ(base::ErrorString(failed_err), "powered off");
  ASSERT_NE(failed_err.As<task::Error>(), nullptr);
  EXPECT_NE(types::PartOf<types::InvalidPowerState>(failed_err.As<task::Error>()->Fault()),
            nullptr);
}

// A wait that the caller cancels before the task reported anything: the server-side wait is
// cancelled and its collector destroyed, and the wait is no success.
TEST_F(TaskTest, ACancelledWaitIsNoSuccess) {
  server_.ScriptTasks("Rename_Task", {});
  Task task = Renamed();
  auto [ctx, cancel] = base::WithCancel(kCtx);
  std::thread canceller([&, cancel = cancel] {
    property::Eventually([&] { return !server_.Requests("WaitForUpdatesEx").empty(); });
    cancel();
  });
  base::Error err = task.Wait(ctx);
  canceller.join();
  EXPECT_EQ(base::ErrorString(err), "context canceled");
  EXPECT_EQ(server_.Requests("CancelWaitForUpdates").size(), 1u);
  EXPECT_EQ(server_.Requests("DestroyPropertyCollector").size(), 1u);

  auto [info, result_err] = task.WaitForResult(ctx);
  EXPECT_FALSE(info.has_value());
  EXPECT_TRUE(result_err);
}

}  // namespace
}  // namespace peldor::torvane::object
