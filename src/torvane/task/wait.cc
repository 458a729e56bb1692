/*
 * Follows one task by passing its property updates to a taskCallback, which keeps the latest
 * information between calls and returns true once the wait can end. Known states are reported to
 * the sink, if there is one. After the loop, a failure of the wait takes precedence, then an
 * unknown state, then the kept information with the task's own error.
 */
#include "torvane/task/wait.h"

#include "base/reflect/type_of.h"
#include "torvane/property/wait.h"
#include "torvane/task/error.h"

namespace peldor::torvane::task {
namespace {

namespace progress = dal25::progress;

// One progress report, made from the task's information.
class taskProgress final : public progress::Report {
 public:
  taskProgress(const types::TaskInfo& info, base::Error err)
      : progress_(info.Progress), err_(std::move(err)) {}
  float Percentage() const override { return static_cast<float>(progress_); }
  std::string Detail() const override { return ""; }
  base::Error Error() const override { return err_; }

 private:
  std::int32_t progress_;
  base::Error err_;
};

// The task information a change's value holds, or null for a value of another kind.
const types::TaskInfo* TaskInfoOf(const types::AnyType& val) {
  namespace reflect = base::reflect;
  if (val.type() == reflect::TypeOf<types::TaskInfo>()) {
    return static_cast<const types::TaskInfo*>(val.value());
  }
  if (val.type() == reflect::TypeOf<std::shared_ptr<types::TaskInfo>>()) {
    // An empty pointer gives null too, so the caller keeps the information it has.
    return static_cast<const std::shared_ptr<types::TaskInfo>*>(val.value())->get();
  }
  return nullptr;
}

struct taskCallback {
  std::optional<progress::ReportQueue> ch;
  std::optional<types::TaskInfo> info;
  base::Error err;
  // Ends the wait on a state the wait does not know.
  base::Error unknown;
  base::Context ctx;

  bool fn(const std::vector<types::PropertyChange>& changes) {
    for (const types::PropertyChange& c : changes) {
      if (c.Name != "info" || c.Op.value != "assign" || c.Val.IsNil()) continue;
      // A value of another kind is ignored: the next change may carry the information.
      if (const types::TaskInfo* ti = TaskInfoOf(c.Val)) info = *ti;
    }
    // Information from earlier calls counts here: after "running" at 40, a change to another
    // property leaves it in place and offers 40 again.
    if (!info) return false;
    // Set anew on each call, so an error from earlier information does not outlive it.
    err = info->Error ? NewError(*info->Error) : base::Error();

    const std::string& state = info->State.value;
    if (state == "queued" || state == "running") {
      if (ch) ch->TrySend(std::make_shared<taskProgress>(*info, err));
      return false;
    }
    if (state == "success" || state == "error") {
      if (ch) ch->Send(ctx, std::make_shared<taskProgress>(*info, err));
      return true;
    }
    unknown = base::Error::New("unknown state: " + state);
    return true;
  }
};

}  // namespace

base::Result<std::optional<types::TaskInfo>> Wait(const base::Context& ctx,
                                                  const types::ManagedObjectReference& ref,
                                                  const property::Collector& pc,
                                                  std::shared_ptr<progress::Sinker> s) {
  taskCallback cb;
  cb.ctx = ctx;
  if (s) cb.ch = s->Sink();

  property::WaitFilter filter;
  filter.PropagateMissing = true;
  filter.Add(ref, ref.Type, {"info"});
  base::Error err =
      property::WaitForUpdates(ctx, pc, filter, [&](const std::vector<types::ObjectUpdate>& us) {
        // The first object whose changes end the wait stops the loop; later ones in the batch are
        // not read.
        for (const types::ObjectUpdate& u : us) {
          if (cb.fn(u.ChangeSet)) return true;
        }
        return false;
      });
  if (cb.ch) cb.ch->Close();
  if (err) return {std::nullopt, err};
  // Tested apart from the task's error because here the information is withheld, though the
  // callback has stored it.
  if (cb.unknown) return {std::nullopt, cb.unknown};
  // A failed task gives both: "error" at 60 returns that information together with its fault.
  return {std::move(cb.info), cb.err};
}

}  // namespace peldor::torvane::task
