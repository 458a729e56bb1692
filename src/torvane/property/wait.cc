/*
 * Runs a long poll for property changes. WaitForUpdates creates a separate collector, Loop
 * registers the filter on it and repeats the wait request, and the collector is destroyed whatever
 * Loop returned. Each answer's version goes into the next request, so the calls form one sequence.
 * Wait is a thin layer that builds the filter for a single object and passes on only the changes.
 */
#include "torvane/property/wait.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/soap/dal_fault_error.h"

namespace peldor::torvane::property {

WaitFilter& WaitFilter::Add(const types::ManagedObjectReference& obj, std::string kind,
                            std::vector<std::string> paths,
                            std::vector<types::BaseSelectionSpec> traversal) {
  types::ObjectSpec o;
  o.Obj = obj;
  o.SelectSet = std::move(traversal);
  Spec.ObjectSet.push_back(std::move(o));

  types::PropertySpec p;
  p.Type = std::move(kind);
  // Must be tested before the move below empties `paths`.
  if (paths.empty()) p.All = true;
  p.PathSet = std::move(paths);
  Spec.PropSet.push_back(std::move(p));
  return *this;
}

namespace {

// The first missing property of the first object update that has one.
const types::MissingProperty* FirstMissing(const types::PropertyFilterUpdate& update) {
  for (const types::ObjectUpdate& o : update.ObjectSet) {
    if (!o.MissingSet.empty()) return &o.MissingSet.front();
  }
  return nullptr;
}

base::Error Loop(const base::Context& ctx, const Collector& p, WaitFilter& filter,
                 const std::function<bool(const std::vector<types::ObjectUpdate>&)>& f) {
  types::CreateFilter create;
  // Copied, so the caller's filter keeps its spec and can be used again.
  create.Spec = filter.Spec;
  create.PartialUpdates = filter.PartialUpdates;
  if (base::Error err = p.CreateFilter(ctx, std::move(create))) return err;

  types::WaitForUpdatesEx req;
  req.This = p.Reference();
  req.Options = filter.Options;
  for (;;) {
    auto [res, err] = dal25::methods::WaitForUpdatesEx(ctx, *p.RoundTripper(), req);
    // The cancel call gets a background context because the caller's is already cancelled and
    // would stop it as well.
    if (err) {
      // Only the caller's cancellation ends the server's wait; a deadline is the caller's error.
      if (ctx.Err().Is(base::Canceled)) return p.CancelWaitForUpdates(base::Context::Background());
      return err;
    }
    // An answer without updates ends the wait only if a maximum wait was set; otherwise the same
    // version is asked for again.
    if (res == nullptr || !res->Returnval) {
      if (filter.Options && filter.Options->MaxWaitSeconds) return {};
      continue;
    }
    types::UpdateSet& set = *res->Returnval;
    req.Version = set.Version;
    // Stored before `f` runs, so `f` can already read the flag of the current set.
    filter.Truncated = set.Truncated.value_or(false);
    for (const types::PropertyFilterUpdate& update : set.FilterSet) {
      // Checked before `f`, which therefore does not see the update that carries the fault.
      if (filter.PropagateMissing) {
        if (const types::MissingProperty* missing = FirstMissing(update)) {
          return dal25::soap::NewDalFaultError(missing->Fault.Fault);
        }
      }
      // A true answer drops the remaining filter updates of this set.
      if (f(update.ObjectSet)) return {};
    }
  }
}

}  // namespace

base::Error WaitForUpdates(const base::Context& ctx, const Collector& c, WaitFilter& filter,
                           const std::function<bool(const std::vector<types::ObjectUpdate>&)>& f) {
  auto [p, err] = c.Create(ctx);
  // Without a collector there is nothing to destroy.
  if (err) return err;
  base::Error result = Loop(ctx, p, filter, f);
  // A collector that cannot be destroyed ends with the login session; the caller keeps its result.
  (void)p.Destroy(base::Context::Background());
  return result;
}

base::Error Wait(const base::Context& ctx, const Collector& c,
                 const types::ManagedObjectReference& obj, std::vector<std::string> paths,
                 const std::function<bool(const std::vector<types::PropertyChange>&)>& f) {
  WaitFilter filter;
  filter.Add(obj, obj.Type, std::move(paths));
  // This local filter sets no maximum wait and does not propagate missing properties, so empty
  // answers keep it polling. Capturing `f` by reference is enough, as the call returns before `f`
  // goes away.
  return WaitForUpdates(ctx, c, filter, [&](const std::vector<types::ObjectUpdate>& updates) {
    for (const types::ObjectUpdate& u : updates) {
      if (f(u.ChangeSet)) return true;
    }
    return false;
  });
}

}  // namespace peldor::torvane::property
