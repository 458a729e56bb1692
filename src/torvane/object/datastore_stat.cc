// Looking a datastore file up through the datastore's browser.
#include "base/gofmt/path.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/task_faults.h"
#include "torvane/object/datastore.h"
#include "torvane/task/error.h"

namespace peldor::torvane::object {
namespace {

// False for an error that is not a task's failure, and for a task that failed with another fault;
// Stat passes both on unchanged.
bool IsFileNotFound(const base::Error& err) {
  const task::Error* failed = err.As<task::Error>();
  return failed != nullptr && types::PartOf<types::FileNotFound>(failed->Fault()) != nullptr;
}

}  // namespace

// Searches the file's folder for its last element and returns the first match. For "a/b.txt" on
// ds1 the folder is "[ds1] a" and the pattern "b.txt".
base::Result<types::BaseFileInfo> Datastore::Stat(const base::Context& ctx,
                                                  std::string_view file) const {
  auto [browser, browser_err] = Browser(ctx);
  if (browser_err) return {{}, browser_err};

  types::HostDatastoreBrowserSearchSpec spec;
  spec.Details = types::FileQueryFlags{true, true, true, true};
  spec.MatchPattern = {base::gofmt::path::Base(file)};
  const std::string folder = Path(base::gofmt::path::Dir(file));

  auto [task, task_err] = browser.SearchDatastore(ctx, folder, std::move(spec));
  if (task_err) return {{}, task_err};
  auto [info, err] = task.WaitForResult(ctx);
  if (err) {
    // A missing folder makes the task itself fail, while a missing file lets it succeed without
    // entries, which is handled below.
    if (IsFileNotFound(err)) return {{}, NewDatastoreNoSuchDirectoryError("stat", folder)};
    return {{}, err};
  }
  const auto* found =
      info ? types::PartOf<types::HostDatastoreBrowserSearchResults>(info->Result) : nullptr;
  if (found == nullptr || found->File.empty()) {
    return {{}, NewDatastoreNoSuchFileError("stat", Path(file))};
  }
  return {found->File.front(), {}};
}

}  // namespace peldor::torvane::object
