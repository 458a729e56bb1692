/*
 * Starts one relay task for each Sink call, bound to the queues the two downstream sinks returned
 * for that call. The task takes a report, sends it to both queues in turn and goes round until
 * receiving fails, then closes them.
 */
#include "torvane/dal25/progress/tee.h"

#include "torvane/dal25/progress/sink_tasks.h"

namespace peldor::torvane::dal25::progress {
namespace {

void Relay(const base::Context& ctx, const ReportQueue& in, const ReportQueue& first,
           const ReportQueue& second) {
  for (;;) {
    base::RecvResult<ReportPtr> got = in.Recv(ctx);
    if (!got.ok()) break;
    // Sends a copy of the pointer, since the item is needed again below; the last send can move
    // it.
    first.Send(ctx, *got.item);
    second.Send(ctx, std::move(*got.item));
  }
  second.Close();
  first.Close();
}

class TeeSinker final : public Sinker {
 public:
  TeeSinker(std::shared_ptr<Sinker> first, std::shared_ptr<Sinker> second, base::Context ctx)
      : first_(std::move(first)), second_(std::move(second)), ctx_(std::move(ctx)) {}

  ReportQueue Sink() override {
    ReportQueue first = first_->Sink();
    ReportQueue second = second_->Sink();
    // The task holds its own copies of the context and both queues, so it uses no member of this
    // object.
    return tasks_.Start(
        [ctx = ctx_, first, second](const ReportQueue& in) { Relay(ctx, in, first, second); });
  }

 private:
  std::shared_ptr<Sinker> first_;
  std::shared_ptr<Sinker> second_;
  base::Context ctx_;
  SinkTasks tasks_;  // last: the tasks end before the sinks they feed go
};

}  // namespace

std::shared_ptr<Sinker> Tee(std::shared_ptr<Sinker> first, std::shared_ptr<Sinker> second,
                            base::Context ctx) {
  return std::make_shared<TeeSinker>(std::move(first), std::move(second), std::move(ctx));
}

}  // namespace peldor::torvane::dal25::progress
