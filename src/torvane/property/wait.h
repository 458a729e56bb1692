// Waiting for property changes: a WaitFilter names the objects and properties to watch, and
// WaitForUpdates runs the long-poll loop on a private collector made for the one call, handing
// each batch of object updates to the caller's function until it answers true.
//
// The loop never retries by itself. When the caller's context is cancelled during a wait, the
// server's pending wait is cancelled too and the loop ends without error (unless that cancel
// fails); a deadline of the caller's context is returned as an error. The private collector is
// destroyed on every way out, without the caller's cancellation.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/property/collector.h"

namespace peldor::torvane::property {

struct WaitFilter : types::CreateFilter {
  std::optional<types::WaitOptions> Options;
  // A property the server reports missing ends the wait with its fault (soap::dalFaultError).
  bool PropagateMissing = false;
  // Set by the wait: the truncated flag of the last update set received.
  bool Truncated = false;

  // Watches `paths` (every property when none is given) of `obj`, of kind `kind`, and of what
  // the traversal specs reach from it.
  WaitFilter& Add(const types::ManagedObjectReference& obj, std::string kind,
                  std::vector<std::string> paths,
                  std::vector<types::BaseSelectionSpec> traversal = {});
};

// The wait loop on a private collector made from `c`. `f` gets the object updates of each
// filter update in order; true ends the wait.
base::Error WaitForUpdates(const base::Context& ctx, const Collector& c, WaitFilter& filter,
                           const std::function<bool(const std::vector<types::ObjectUpdate>&)>& f);

// Watches `paths` of `obj` (its own kind) and passes each object update's changes in order to
// `f` until it answers true.
base::Error Wait(const base::Context& ctx, const Collector& c,
                 const types::ManagedObjectReference& obj, std::vector<std::string> paths,
                 const std::function<bool(const std::vector<types::PropertyChange>&)>& f);

}  // namespace peldor::torvane::property
